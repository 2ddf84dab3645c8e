// Registry values and INI keys at growing counts, each beside a reference that does the least the same
// work needs: plain SQLite rows with one transaction each, and plain lines written to a file.
// Run: build/default/bench/bench_registry_ini  (the BigO lines tell whether the cost grows linearly)
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <fstream>
#include <memory>

#include "platform/Registry.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"

namespace {

using namespace tw;

// Builds the temporary machine once, on first call, and keeps it for the whole process. Each
// benchmark calls this before timing, so the registry and the C: paths it uses already exist.
test::TempMachine& Machine() {
    static auto machine = std::make_unique<test::TempMachine>();
    return *machine;
}

// Appends a counter shared by the whole process to the prefix, so successive calls give "K1", "K2"
// and so on. Each iteration therefore works on a key or file that no earlier iteration touched.
std::string Fresh(const char* prefix) {
    static int counter = 0;
    return std::string(prefix) + std::to_string(++counter);
}

// Writes `count` values under one fresh key, then reads every one of them back. The reads pass an
// empty default.
void RegistryWriteRead(benchmark::State& state) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::string key = "HKLM\\Software\\Bench\\" + Fresh("K");
        for (int i = 0; i < count; ++i) system::WriteRegString(key, "value" + std::to_string(i), "data");
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(system::ReadRegString(key, "value" + std::to_string(i), ""));
    }
    // The complexity N is the value count, so the BigO fit compares the 10,000 and 100,000 runs.
    state.SetComplexityN(state.range(0));
}

// The same rows through SQLite alone: one transaction per write, then one query per read.
void SqliteReference(benchmark::State& state) {
    const std::string folder = test::MakeTempFolder();
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/reference.db").c_str(), &db);
    // WAL mode with synchronous=NORMAL, and a WITHOUT ROWID table keyed on (key, name). Each
    // insert is then a single primary-key write, and each read a single primary-key lookup.
    sqlite3_exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE vals(key INTEGER, name BLOB, data BLOB, PRIMARY KEY(key, name)) WITHOUT ROWID;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr, *select = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO vals VALUES (?1, ?2, 'data')", -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE key = ?1 AND name = ?2", -1, &select, nullptr);
    const int count = static_cast<int>(state.range(0));
    // The key is bumped on every iteration, so that iteration's (key, name) rows never collide
    // with rows already inserted by an earlier one.
    int key = 0;
    for (auto _ : state) {
        ++key;
        for (int i = 0; i < count; ++i) {
            const std::string name = "value" + std::to_string(i);
            // Each insert gets its own BEGIN IMMEDIATE/COMMIT, one transaction per value, as the
            // file's description of this reference says.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_int(insert, 1, key);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `name` is destroyed at the end
            // of this loop body.
            sqlite3_bind_blob(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // The statement must be reset before it can be bound and stepped again on the next
            // pass.
            sqlite3_reset(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        for (int i = 0; i < count; ++i) {
            const std::string name = "value" + std::to_string(i);
            sqlite3_bind_int(select, 1, key);
            sqlite3_bind_blob(select, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            // A single step runs the lookup; the data column itself is never fetched.
            benchmark::DoNotOptimize(sqlite3_step(select));
            sqlite3_reset(select);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    test::RemoveTree(folder);
    state.SetComplexityN(state.range(0));
}

// Writes `count` keys into one section, saves, deletes them one by one, saves again.
void IniWriteDelete(benchmark::State& state, bool append) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The file name is fresh on every iteration, so each iteration starts from a file that no
        // earlier iteration wrote.
        system::TnvIniFile file("C:\\" + Fresh("bench") + ".ini", true, true, true, true, false);
        // AppendKeys is set only for the writing pass. It is switched off before the deletes, so
        // both variants delete the same way and differ only in how the keys were written.
        file.AppendKeys = append;
        for (int i = 0; i < count; ++i) file.WriteString("Section", "key" + std::to_string(i), "value");
        // The file is saved once after all the writes and once after all the deletes, so the
        // timing covers two full saves.
        file.UpdateFile();
        file.AppendKeys = false;
        for (int i = 0; i < count; ++i) file.DeleteKey("Section", "key" + std::to_string(i));
        file.UpdateFile();
    }
    state.SetComplexityN(state.range(0));
}

// IniAppend and IniReplace differ only in the AppendKeys value passed for the writing pass.
void IniAppend(benchmark::State& state) {
    IniWriteDelete(state, true);
}
void IniReplace(benchmark::State& state) {
    IniWriteDelete(state, false);
}

// The same lines written straight to a file, twice.
void LinesReference(benchmark::State& state) {
    const std::string folder = test::MakeTempFolder();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Two passes match the two saves in IniWriteDelete. The trunc flag makes each pass rewrite
        // the file from empty.
        for (int pass = 0; pass < 2; ++pass) {
            std::ofstream out(folder + "/lines.ini", std::ios::binary | std::ios::trunc);
            out << "[Section]\r\n";
            for (int i = 0; i < count; ++i) out << "key" << i << "=value\r\n";
        }
    }
    test::RemoveTree(folder);
    state.SetComplexityN(state.range(0));
}

// Iterations(1), since a single iteration already writes and reads up to 100,000 values.
BENCHMARK(RegistryWriteRead)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(SqliteReference)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// The INI benchmarks use 1,000 and 10,000 keys, and the iteration count is left to the library.
BENCHMARK(IniAppend)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(IniReplace)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(LinesReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
