// The emulated machine's registry, kept in an SQLite database ("registry.db") that several processes share.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tw::platform::posix {

// Two hives hold everything: HKEY_LOCAL_MACHINE and HKEY_USERS. The other roots are views into them,
// resolved by the caller into a hive and a key path.
enum class Hive : int64_t { LocalMachine = 1, Users = 2 };

class RegistryStore {
  public:
    // Creates a new, empty registry file; fails if the file exists.
    static void Create(const std::string& hostFile);
    // Opens an existing registry file; throws MachineError when it is missing or damaged.
    explicit RegistryStore(const std::string& hostFile);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The key path is a list of components separated by backslashes; "" is the hive itself.
    uint32_t OpenKey(Hive hive, std::string_view path);
    uint32_t CreateKey(Hive hive, std::string_view path);
    uint32_t QueryValue(Hive hive, std::string_view path, std::string_view name, RegValue& value);
    uint32_t SetValue(Hive hive, std::string_view path, std::string_view name, const RegValue& value);
    uint32_t DeleteValue(Hive hive, std::string_view path, std::string_view name);
    uint32_t DeleteKey(Hive hive, std::string_view path);
    uint32_t EnumKeys(Hive hive, std::string_view path, std::vector<std::string>& names);
    uint32_t EnumValues(Hive hive, std::string_view path,
                        std::vector<std::pair<std::string, RegValue>>& values);

  private:
    class Statement;
    class Transaction;

    int64_t FindKey(Hive hive, std::string_view path);    // 0 when missing
    int64_t CreatePath(Hive hive, std::string_view path); // inside a transaction
    void Execute(const char* sql);
    void Close();
    [[noreturn]] void Fail(const std::string& what);

    std::string file_;
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_; // prepared once, by their SQL text's address
    std::recursive_mutex mutex_;
};

} // namespace tw::platform::posix
