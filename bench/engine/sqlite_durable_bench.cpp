/*
 * Times inserts into a fresh SQLite database whose commits wait for the disk, once with every
 * insert as its own transaction and once in batches of 100. Both benchmark functions build their
 * own SqliteFile, so a call starts with an empty table and keys from 0. A failure leaves its text
 * in error, which the benchmark passes to SkipWithError.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

#include "durable_bench.h"
#include "workload.h"

namespace moldar::bench {
namespace {

struct SqliteFile {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  std::string error;

  explicit SqliteFile(const std::string& path) {
    // CREATE TABLE would fail on an old database, and SQLite could try to roll a left-over journal
    // back into the new one.
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    // The chain stops at the first failure. page_size has to be set before the first table is
    // created, since the page size is fixed from then on.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || !Exec("PRAGMA page_size=4096") ||
        !Exec("PRAGMA journal_mode=DELETE") || !Exec("PRAGMA synchronous=FULL") ||
        !Exec("CREATE TABLE r(id INTEGER PRIMARY KEY, k0 INTEGER NOT NULL UNIQUE, "
              "k1 BLOB NOT NULL, data BLOB NOT NULL)") ||
        !Exec("CREATE INDEX r_k1 ON r(k1, id)") ||
        sqlite3_prepare_v2(db, "INSERT INTO r(k0, k1, data) VALUES(?1, ?2, ?3)", -1, &insert, nullptr) != SQLITE_OK) {
      // Exec has already stored its own message; only a failed open or prepare gets here with
      // error still empty.
      if (error.empty()) error = sqlite3_errmsg(db);
    }
  }
  ~SqliteFile() {
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // Both calls accept null, as after a failed constructor.
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  bool Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    error = std::string(sql) + ": " + sqlite3_errmsg(db);
    return false;
  }
  bool Insert(int32_t key0) {
    Record r;
    Workload::FillRecord(key0, static_cast<unsigned>(key0) % kKey1Groups, &r);
    sqlite3_bind_int(insert, 1, key0);
    sqlite3_bind_blob(insert, 2, r.Key1(), kKey1Size, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert, 3, r.data(), kDataSize, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(insert);
    // Without the reset the next bind would be refused. It keeps the error of a failed step, so
    // sqlite3_errmsg still describes it.
    sqlite3_reset(insert);
    if (rc == SQLITE_DONE) return true;
    error = sqlite3_errmsg(db);
    return false;
  }
};

void SingleInsert(benchmark::State& state, const std::string& path) {
  SqliteFile file(path);
  if (!file.error.empty()) return state.SkipWithError(file.error.c_str());
  int32_t key = 0;
  for (auto _ : state) {
    if (!file.Insert(key++)) return state.SkipWithError(file.error.c_str());
  }
  state.SetItemsProcessed(state.iterations());
}

void Transaction100(benchmark::State& state, const std::string& path) {
  SqliteFile file(path);
  if (!file.error.empty()) return state.SkipWithError(file.error.c_str());
  int32_t key = 0;
  for (auto _ : state) {
    if (!file.Exec("BEGIN")) return state.SkipWithError(file.error.c_str());
    for (int i = 0; i < 100; ++i) {
      if (!file.Insert(key++)) return state.SkipWithError(file.error.c_str());
    }
    if (!file.Exec("COMMIT")) return state.SkipWithError(file.error.c_str());
  }
  // Counts inserts, not transactions, so the item rate compares with single_insert while the time
  // per iteration covers 100 inserts.
  state.SetItemsProcessed(state.iterations() * 100);
}

}  // namespace

void RegisterSqliteDurableBenchmarks(const std::string& dir) {
  const std::string path = dir + "/durable-sqlite.db";
  benchmark::RegisterBenchmark("durable/SQLite_DELETE_FULL/single_insert", [path](benchmark::State& s) {
    SingleInsert(s, path);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("durable/SQLite_DELETE_FULL/transaction_of_100_inserts", [path](benchmark::State& s) {
    Transaction100(s, path);
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace moldar::bench
