// The registry in SQLite: one row per key and per value, names folded to upper case for lookups, one
// transaction per writing call, WAL so that readers in other processes never block.
#include "platform/posix/RegistryStore.h"

#include <sqlite3.h>

#include <map>

#include "platform/AsciiCase.h"
#include "platform/WinError.h"
#include "platform/posix/MachineConfig.h"

namespace tw::platform::posix {

namespace {

// Keys form a tree through parent, with ids 1 and 2 as the roots of the two hives, matching the
// values of Hive; parent 0 marks a root. name keeps the spelling as written, while fold holds the
// upper-case form used by the unique indexes and lookups. seq numbers a key's values for
// enumeration.
constexpr const char* kSchema = R"(
CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL);
CREATE UNIQUE INDEX keys_by_name ON keys(parent, fold);
CREATE TABLE vals(key INTEGER NOT NULL, seq INTEGER NOT NULL, name BLOB NOT NULL, fold BLOB NOT NULL,
                  type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID;
CREATE INDEX vals_in_order ON vals(key, seq);
INSERT INTO keys(id, parent, name, fold) VALUES (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
                                                (2, 0, 'HKEY_USERS', 'HKEY_USERS');
)";

std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        auto slash = path.find('\\');
        if (slash != 0) parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// sqlite3_column_blob returns null for a NULL or zero-length column, so an empty view is
// substituted. The view is valid only until the statement steps again or is reset.
std::string_view ColumnBlob(sqlite3_stmt* statement, int column) {
    auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

} // namespace

// A cached prepared statement, reset and cleared of its bindings when the use ends.
class RegistryStore::Statement {
  public:
    // Prepares the SQL once per store and keeps the handle in statements_, keyed by the address of
    // the text, so each use of the same literal reuses it. A prepare error throws through Fail.
    // Two Statements alive at once for the same SQL share one handle.
    Statement(RegistryStore& store, const char* sql) : store_(store) {
        auto& cached = store.statements_[sql];
        if (!cached &&
            sqlite3_prepare_v3(store.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr) != SQLITE_OK)
            store.Fail(sqlite3_errmsg(store.db_));
        statement_ = cached;
    }
    // The reset lets the next user of the cached handle start fresh, and clearing the bindings
    // drops the copies made at bind time.
    ~Statement() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    Statement& Bind(int index, int64_t number) {
        sqlite3_bind_int64(statement_, index, number);
        return *this;
    }
    Statement& Bind(int index, std::string_view bytes) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view, often of a temporary from
        // UpperCase, only has to last for the call.
        sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        // Any other result, such as a busy timeout or a constraint failure, throws a MachineError
        // through Fail.
        store_.Fail(sqlite3_errmsg(store_.db_));
    }
    int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string_view Blob(int column) const { return ColumnBlob(statement_, column); }

  private:
    RegistryStore& store_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class RegistryStore::Transaction {
  public:
    // IMMEDIATE takes the database's write lock at once, so writers in other processes queue here
    // under the busy timeout.
    explicit Transaction(RegistryStore& store) : store_(store) { store_.Execute("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Any return or exception before Commit rolls back. The result of ROLLBACK is not checked,
        // and the destructor does not throw.
        if (!committed_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        store_.Execute("COMMIT");
        committed_ = true;
    }

  private:
    RegistryStore& store_;
    bool committed_ = false;
};

// Opens with SQLITE_OPEN_CREATE, switches to WAL, which is stored in the file, and runs the
// schema; the handle is closed again whatever happens. On an existing registry the CREATE TABLE
// statements fail, so Create throws.
void RegistryStore::Create(const std::string& hostFile) {
    sqlite3* db = nullptr;
    int result = sqlite3_open_v2(hostFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* error = nullptr;
    if (result == SQLITE_OK) result = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &error);
    if (result == SQLITE_OK) result = sqlite3_exec(db, kSchema, nullptr, nullptr, &error);
    // The message is sqlite3_exec's error text if there is one, otherwise the handle's message; a
    // null handle means open could not allocate one.
    std::string message = error ? error : (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_free(error);
    sqlite3_close(db);
    if (result != SQLITE_OK) throw MachineError("cannot create the registry " + hostFile + ": " + message);
}

RegistryStore::RegistryStore(const std::string& hostFile) : file_(hostFile) {
    // Opened without SQLITE_OPEN_CREATE: a missing registry is an error, never silently replaced.
    if (sqlite3_open_v2(hostFile.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        // The handle must be closed even though opening failed.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw MachineError("cannot open the registry " + hostFile + ": " + message);
    }
    try {
        // Calls wait up to 30 seconds for another process's lock before failing with a busy error.
        sqlite3_busy_timeout(db_, 30000);
        Execute("PRAGMA journal_mode=WAL");
        Execute("PRAGMA synchronous=NORMAL");
        // Requires both tables, so some other SQLite file is refused here instead of failing at
        // its first query.
        Statement check(*this, "SELECT count(*) FROM sqlite_master WHERE name IN ('keys', 'vals')");
        if (!check.Step() || check.Int(0) != 2) Fail("it is not a registry database");
    } catch (...) {
        // The destructor does not run when the constructor throws, so Close finalizes the
        // statements and releases the handle here.
        Close();
        throw;
    }
}

RegistryStore::~RegistryStore() {
    Close();
}

void RegistryStore::Close() {
    // Statements are finalized before the close, and the handle is then set to null. A second call
    // finds no statements and passes null to sqlite3_close, which accepts it.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
}

void RegistryStore::Execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
}

void RegistryStore::Fail(const std::string& what) {
    throw MachineError("the registry " + file_ + " is damaged or unusable: " + what);
}

// Walks down from the hive's root row one component at a time, matching upper-case names under the
// current parent. Example: Users (id 2) with path A\B looks up A under 2, then B under A's id. The
// first miss returns 0, which no row has because ids start at 1. An empty path returns the hive's
// id.
int64_t RegistryStore::FindKey(Hive hive, std::string_view path) {
    int64_t id = static_cast<int64_t>(hive);
    for (auto part : SplitPath(path)) {
        Statement find(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
        find.Bind(1, id).Bind(2, UpperCase(part));
        if (!find.Step()) return 0;
        id = find.Int(0);
    }
    return id;
}

// Works like FindKey, but inserts each missing component under its parent with the caller's
// spelling; existing components keep their stored spelling. A failure in the middle leaves no
// half-built path because the caller's transaction rolls back.
int64_t RegistryStore::CreatePath(Hive hive, std::string_view path) {
    int64_t id = static_cast<int64_t>(hive);
    for (auto part : SplitPath(path)) {
        int64_t child = 0;
        {
            Statement find(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
            find.Bind(1, id).Bind(2, UpperCase(part));
            if (find.Step()) child = find.Int(0);
        }
        if (!child) {
            Statement insert(*this, "INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)");
            insert.Bind(1, id).Bind(2, part).Bind(3, UpperCase(part)).Step();
            // The id is the connection's last inserted row; the held mutex keeps other threads
            // from inserting in between.
            child = sqlite3_last_insert_rowid(db_);
        }
        id = child;
    }
    return id;
}

uint32_t RegistryStore::OpenKey(Hive hive, std::string_view path) {
    // The recursive mutex serializes the threads that share this connection; SQLite's locks order
    // the writers of other processes.
    std::lock_guard lock(mutex_);
    return FindKey(hive, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

uint32_t RegistryStore::CreateKey(Hive hive, std::string_view path) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    CreatePath(hive, path);
    transaction.Commit();
    return ERROR_SUCCESS;
}

// Value names are matched by their upper-case form, and an empty name is looked up like any other
// name.
uint32_t RegistryStore::QueryValue(Hive hive, std::string_view path, std::string_view name, RegValue& value) {
    std::lock_guard lock(mutex_);
    int64_t key = FindKey(hive, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    Statement query(*this, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    query.Bind(1, key).Bind(2, UpperCase(name));
    if (!query.Step()) return ERROR_FILE_NOT_FOUND;
    value.type = static_cast<uint32_t>(query.Int(0));
    // The blob is copied because the view ends when the query is reset.
    value.data = std::string(query.Blob(1));
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::SetValue(Hive hive, std::string_view path, std::string_view name,
                                 const RegValue& value) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    // Missing keys along the path are created, so setting a value does not fail for lack of a key.
    int64_t key = CreatePath(hive, path);
    // A value that exists keeps its place in the enumeration order; a new one goes last.
    Statement upsert(
        *this, "INSERT INTO vals(key, seq, name, fold, type, data) "
               "VALUES (?1, (SELECT coalesce(max(seq), 0) + 1 FROM vals WHERE key = ?1), ?2, ?3, ?4, ?5) "
               "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    // On a conflict only the type and data change, so the name keeps its first spelling and the
    // value keeps its seq. A new value gets one more than the key's highest seq, for example 3
    // after 1 and 2; numbers freed by deletions are not reused.
    upsert.Bind(1, key).Bind(2, name).Bind(3, UpperCase(name)).Bind(4, value.type).Bind(5, value.data).Step();
    transaction.Commit();
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::DeleteValue(Hive hive, std::string_view path, std::string_view name) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    int64_t key = FindKey(hive, path);
    // Returning before Commit lets the Transaction roll back a transaction that changed nothing.
    if (!key) return ERROR_FILE_NOT_FOUND;
    Statement erase(*this, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    erase.Bind(1, key).Bind(2, UpperCase(name)).Step();
    // sqlite3_changes counts the rows removed by the last statement; 0 means no value had that
    // name.
    if (sqlite3_changes(db_) == 0) return ERROR_FILE_NOT_FOUND;
    transaction.Commit();
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::DeleteKey(Hive hive, std::string_view path) {
    std::lock_guard lock(mutex_);
    // A path without components names the hive itself, which cannot be deleted.
    if (SplitPath(path).empty()) return ERROR_BADKEY;
    Transaction transaction(*this);
    int64_t key = FindKey(hive, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    {
        Statement children(*this, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        // Only a key without subkeys can be deleted; otherwise the call gives ERROR_ACCESS_DENIED
        // and nothing changes.
        if (children.Bind(1, key).Step()) return ERROR_ACCESS_DENIED;
    }
    // The key's values go first, and both deletes commit together.
    Statement(*this, "DELETE FROM vals WHERE key = ?1").Bind(1, key).Step();
    Statement(*this, "DELETE FROM keys WHERE id = ?1").Bind(1, key).Step();
    transaction.Commit();
    return ERROR_SUCCESS;
}

// Subkeys come sorted by their upper-case names, so alpha, Beta and GAMMA come in that order, each
// in its stored spelling.
uint32_t RegistryStore::EnumKeys(Hive hive, std::string_view path, std::vector<std::string>& names) {
    std::lock_guard lock(mutex_);
    names.clear();
    int64_t key = FindKey(hive, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    Statement list(*this, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
    list.Bind(1, key);
    while (list.Step()) names.emplace_back(list.Blob(0));
    return ERROR_SUCCESS;
}

uint32_t RegistryStore::EnumValues(Hive hive, std::string_view path,
                                   std::vector<std::pair<std::string, RegValue>>& values) {
    std::lock_guard lock(mutex_);
    values.clear();
    int64_t key = FindKey(hive, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    // Values come in seq order, which is the order in which their names were first set.
    Statement list(*this, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq");
    list.Bind(1, key);
    while (list.Step())
        values.emplace_back(std::string(list.Blob(0)),
                            RegValue{static_cast<uint32_t>(list.Int(1)), std::string(list.Blob(2))});
    return ERROR_SUCCESS;
}

} // namespace tw::platform::posix
