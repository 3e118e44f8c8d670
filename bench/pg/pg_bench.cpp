// The engine's workload on a pg: file, beside the local engine and plain
// SQL on the same server, in one run: time and round trips per operation.
//
// The server is the one libpq's environment names (PGHOST ...), or, when
// PGHOST is not set, a private cluster started for the run (initdb and
// pg_ctl on a Unix socket in a temporary directory, with fsync off: both
// server-side stores run on the same settings). Records: 100 bytes, key 0
// a unique 4-byte integer inserted in random order, key 1 a 20-byte string
// with 1,000 values. MOLDAR_PG_BENCH_RECORDS sets the count (20,000).
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/pg/pg_connection.h"
#include "pg_cluster.h"
#include "record_manager.h"

namespace {

constexpr size_t kSize = 100;
constexpr size_t kKey1 = 20;

// Bytes 0 to 3 hold the id in the machine's byte order, bytes 4 to 23 the key 1 text, and the rest
// is filler.
struct Rec {
  uint8_t b[kSize];
  int32_t Key0() const {
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
};

// The seed is fixed, so runs with the same n insert the same records in the same order, and every
// store gets this one list.
std::vector<Rec> MakeRecords(size_t n) {
  std::vector<int32_t> ids(n);
  for (size_t i = 0; i < n; ++i) ids[i] = static_cast<int32_t>(i);
  std::mt19937 rng(7);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::vector<Rec> out(n);
  for (size_t i = 0; i < n; ++i) {
    Rec& r = out[i];
    std::memset(r.b, 'd', kSize);
    std::memcpy(r.b, &ids[i], 4);
    char group[24];
    // Id 1234 gives "group 00234" and spaces. The padding takes the text to at least 20
    // characters, so the bytes copied below never include the terminating zero.
    std::snprintf(group, sizeof group, "group %05u          ", static_cast<unsigned>(ids[i] % 1000));
    std::memcpy(r.b + 4, group, kKey1);
  }
  return out;
}

// One store: the steps of the workload.
class Store {
 public:
  virtual ~Store() = default;
  virtual const char* Name() const = 0;
  // Leaves an empty, opened store, replacing what an earlier run left under the same name. It has
  // to succeed before any other step is called.
  virtual bool Create() = 0;
  virtual bool Begin() = 0;
  virtual bool End() = 0;
  virtual bool Insert(const Rec& r) = 0;
  // key is 0 for the id order or 1 for the key 1 order.
  virtual size_t ScanKey(int key) = 0;  // records seen
  virtual size_t ScanPhysical() = 0;
  virtual bool GetEqual(int32_t id) = 0;
  virtual bool UpdateKey1(int32_t id, const char* key1) = 0;
  virtual bool Delete(int32_t id) = 0;
  // A running total, not a figure per step: callers take the difference of two readings.
  virtual uint64_t RoundTrips() const = 0;
  virtual void Close() = 0;
};

// The engine, on a local file or a pg: file.
class EngineStore : public Store {
 public:
  // owner: the file is given this owner in the encrypting mode 2 once made.
  EngineStore(std::string name, std::string path, bool server, const char* owner = nullptr)
      : name_(std::move(name)), path_(std::move(path)), server_(server), owner_(owner) {}
  const char* Name() const override { return name_.c_str(); }
  bool Create() override {
    // A 16-byte header followed by two 16-byte key entries, at 16 and 32. Key positions count from
    // 1, so the id at byte 0 is position 1 and key 1 at byte 4 is position 5.
    std::vector<uint8_t> definition(16 + 32, 0);
    // Stores the low byte first: 4096, which is 0x1000, becomes 00 10.
    auto put16 = [&](size_t at, uint16_t v) {
      definition[at] = static_cast<uint8_t>(v);
      definition[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0, kSize);
    put16(2, 4096);
    put16(4, 2);
    put16(16, 1);
    put16(18, 4);
    put16(20, RM_KEY_EXTENDED_TYPE);
    definition[26] = RM_TYPE_INTEGER;
    put16(32, 5);
    put16(34, kKey1);
    put16(36, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE);
    definition[42] = RM_TYPE_STRING;
    uint16_t len = static_cast<uint16_t>(definition.size());
    std::vector<uint8_t> name(path_.begin(), path_.end());
    // The terminating zero is part of the length passed: "pg:bench.dat" goes in as 13 bytes. The
    // length travels in one byte, so a path can have at most 254 characters.
    name.push_back(0);
    // The create call gets a throwaway block; the open call below uses block_, which the later
    // record calls and Close pass again.
    uint8_t block[128] = {};
    if (RecordManagerCall(RM_OP_CREATE, block, definition.data(), &len, name.data(), static_cast<uint8_t>(name.size()),
                          RM_CREATE_REPLACE) != 0) {
      return false;
    }
    len = 0;
    if (RecordManagerCall(RM_OP_OPEN, block_, nullptr, &len, name.data(), static_cast<uint8_t>(name.size()),
                          RM_MODE_NORMAL) != 0) {
      return false;
    }
    if (owner_ == nullptr) return true;
    // The owner name goes in without a terminating zero, so "bench" has length 5. The file must
    // already be open, since the call works through block_.
    std::vector<uint8_t> owner(owner_, owner_ + std::strlen(owner_));
    len = static_cast<uint16_t>(owner.size());
    return RecordManagerCall(RM_OP_SET_OWNER, block_, owner.data(), &len, nullptr, 0, 2) == 0;
  }
  bool Begin() override { return Tx(RM_OP_BEGIN_TRANSACTION); }
  bool End() override { return Tx(RM_OP_END_TRANSACTION); }
  bool Insert(const Rec& r) override {
    std::memcpy(data_, r.b, kSize);
    uint16_t len = kSize;
    return RecordManagerCall(RM_OP_INSERT, block_, data_, &len, key_, sizeof key_, 0) == 0;
  }
  size_t ScanKey(int key) override {
    size_t n = 0;
    // Any nonzero status ends the loop, an error as well as the end of the file. The caller tells
    // them apart by comparing the count with the number of records.
    for (int16_t s = Call(RM_OP_GET_FIRST, static_cast<int16_t>(key)); s == 0;
         s = Call(RM_OP_GET_NEXT, static_cast<int16_t>(key))) {
      ++n;
    }
    return n;
  }
  size_t ScanPhysical() override {
    size_t n = 0;
    for (int16_t s = Call(RM_OP_STEP_FIRST, 0); s == 0; s = Call(RM_OP_STEP_NEXT, 0)) ++n;
    return n;
  }
  bool GetEqual(int32_t id) override {
    std::memcpy(key_, &id, 4);
    return Call(RM_OP_GET_EQUAL, 0) == 0;
  }
  bool UpdateKey1(int32_t id, const char* key1) override {
    // The read fills data_ with the current record, so the copy below changes only the 20 bytes of
    // key 1 and the rest goes back as read. Its cost is part of the measured update.
    if (!GetEqual(id)) return false;
    std::memcpy(data_ + 4, key1, kKey1);
    uint16_t len = kSize;
    return RecordManagerCall(RM_OP_UPDATE, block_, data_, &len, key_, sizeof key_, 1) == 0;
  }
  bool Delete(int32_t id) override {
    // The read finds the record to delete, and a missing id ends here with false. The measured
    // delete therefore includes a read.
    if (!GetEqual(id)) return false;
    uint16_t len = 0;
    return RecordManagerCall(RM_OP_DELETE, block_, data_, &len, key_, sizeof key_, 0) == 0;
  }
  // The engine's counter is static, shared by all EngineStore objects, so it also holds the trips
  // of stores measured earlier.
  uint64_t RoundTrips() const override { return server_ ? moldar::engine::pg::Connection::RoundTrips() : 0; }
  void Close() override {
    uint16_t len = 0;
    RecordManagerCall(RM_OP_CLOSE, block_, nullptr, &len, nullptr, 0, 0);
  }

 private:
  int16_t Call(int16_t op, int16_t key) {
    // The length is passed by pointer, so it is set to the full buffer size again for each call
    // and no earlier record length carries over.
    uint16_t len = sizeof data_;
    return RecordManagerCall(op, block_, data_, &len, key_, sizeof key_, key);
  }
  static bool Tx(int16_t op) {
    // Transactions get a zeroed block of their own instead of block_, so Begin and End do not
    // refer to the open file.
    uint8_t block[128] = {}, d[8] = {};
    uint16_t len = 0;
    return RecordManagerCall(op, block, d, &len, d, 8, 0) == 0;
  }
  std::string name_, path_;
  bool server_;
  const char* owner_;
  // Stands for the open file between Create and Close, so it must stay the same block throughout.
  uint8_t block_[128] = {};
  uint8_t data_[4096] = {};
  uint8_t key_[255] = {};
};

// The same workload as a program would write it in SQL: a table with a
// primary key and an index on key 1, prepared statements, binary values.
class SqlStore : public Store {
 public:
  const char* Name() const override { return "plain SQL"; }
  bool Create() override {
    conn_ = PQconnectdb("");
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    // Order matters: the old table goes first, and the statements can only be prepared once the
    // new table exists.
    return Run("DROP TABLE IF EXISTS bench_plain") &&
           Run("CREATE TABLE bench_plain (id int4 PRIMARY KEY, k1 bytea NOT NULL, rec bytea NOT NULL)") &&
           Run("CREATE INDEX ON bench_plain (k1, id)") &&
           Prepare("ins", "INSERT INTO bench_plain VALUES ($1::int4, $2::bytea, $3::bytea)") &&
           Prepare("get", "SELECT rec FROM bench_plain WHERE id = $1::int4") &&
           Prepare("upd", "UPDATE bench_plain SET k1 = $2::bytea WHERE id = $1::int4") &&
           Prepare("del", "DELETE FROM bench_plain WHERE id = $1::int4");
  }
  bool Begin() override { return Run("BEGIN"); }
  bool End() override { return Run("COMMIT"); }
  bool Insert(const Rec& r) override {
    uint8_t id[4];
    Be(r.Key0(), id);
    // Key 1 is sent twice, as the indexed column and inside the whole record.
    const char* v[3] = {reinterpret_cast<const char*>(id), reinterpret_cast<const char*>(r.b + 4),
                        reinterpret_cast<const char*>(r.b)};
    // Format 1 marks a value as binary. Binary values have no terminator, so libpq relies on these
    // lengths.
    const int l[3] = {4, static_cast<int>(kKey1), static_cast<int>(kSize)}, f[3] = {1, 1, 1};
    return Exec("ins", 3, v, l, f);
  }
  size_t ScanKey(int key) override {
    return Rows(key == 0 ? "SELECT rec FROM bench_plain ORDER BY id" : "SELECT rec FROM bench_plain ORDER BY k1, id");
  }
  // Without ORDER BY the server is free to choose the row order.
  size_t ScanPhysical() override { return Rows("SELECT rec FROM bench_plain"); }
  bool GetEqual(int32_t id) override {
    uint8_t b[4];
    Be(id, b);
    const char* v[1] = {reinterpret_cast<const char*>(b)};
    const int l[1] = {4}, f[1] = {1};
    return Exec("get", 1, v, l, f, true);
  }
  bool UpdateKey1(int32_t id, const char* key1) override {
    uint8_t b[4];
    Be(id, b);
    const char* v[2] = {reinterpret_cast<const char*>(b), key1};
    const int l[2] = {4, static_cast<int>(kKey1)}, f[2] = {1, 1};
    return Exec("upd", 2, v, l, f);
  }
  bool Delete(int32_t id) override {
    uint8_t b[4];
    Be(id, b);
    const char* v[1] = {reinterpret_cast<const char*>(b)};
    const int l[1] = {4}, f[1] = {1};
    return Exec("del", 1, v, l, f);
  }
  uint64_t RoundTrips() const override { return trips_; }
  void Close() override {
    if (conn_) PQfinish(conn_);
    // Clearing the pointer makes a second Close harmless.
    conn_ = nullptr;
  }

 private:
  // PostgreSQL expects a binary int4 with the high byte first: 258 becomes 00 00 01 02. The
  // unsigned copy makes the shifts work on the plain bit pattern of negative ids too.
  static void Be(int32_t v, uint8_t* out) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (24 - 8 * i));
  }
  bool Run(const char* sql) {
    ++trips_;
    PGresult* r = PQexec(conn_, sql);
    // libpq reports a null result as PGRES_FATAL_ERROR and PQclear accepts null, so a call that
    // got no result simply returns false.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
  }
  bool Prepare(const char* name, const char* sql) {
    ++trips_;
    PGresult* r = PQprepare(conn_, name, sql, 0, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return ok;
  }
  // With row set, the statement must return exactly one row, so a missing id is a failure.
  // Otherwise only the command status counts, and an UPDATE or DELETE that matches no row still
  // gives true.
  bool Exec(const char* name, int n, const char* const* v, const int* l, const int* f, bool row = false) {
    ++trips_;
    PGresult* r = PQexecPrepared(conn_, name, n, v, l, f, 1);
    const bool ok = PQresultStatus(r) == (row ? PGRES_TUPLES_OK : PGRES_COMMAND_OK) && (!row || PQntuples(r) == 1);
    PQclear(r);
    return ok;
  }
  // Fetches the whole result in one exchange, so a scan of 20,000 rows costs 1/20000 of a trip per
  // record and prints as 0.000.
  size_t Rows(const char* sql) {
    ++trips_;
    PGresult* r = PQexecParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 1);
    // A failed query counts as 0 rows, which main then sees as a wrong scan count.
    size_t n = PQresultStatus(r) == PGRES_TUPLES_OK ? static_cast<size_t>(PQntuples(r)) : 0;
    for (size_t i = 0; i < n; ++i) sink_ += static_cast<size_t>(PQgetlength(r, static_cast<int>(i), 0));
    PQclear(r);
    return n;
  }
  PGconn* conn_ = nullptr;
  // Goes up by one for each statement sent or prepared; connecting is not counted. 20,000 inserts
  // with BEGIN and COMMIT make 20,002 trips, printed as 1.000 per operation.
  uint64_t trips_ = 0;
  size_t sink_ = 0;
};

// Averages per operation, not totals of the step.
struct Measure {
  double ns = 0;
  double trips = 0;
};

}  // namespace

// Takes one store at a time through all seven steps, then prints them side by side. The steps
// build on each other: the scans expect all n records, so they must run after the insert and
// before the deletes.
int main() {
  using Clock = std::chrono::steady_clock;
  const char* n_env = std::getenv("MOLDAR_PG_BENCH_RECORDS");
  // Text that is not a number parses as 0 and so ends up at the minimum of 100.
  const size_t n = n_env ? std::max<size_t>(100, std::strtoul(n_env, nullptr, 10)) : 20000;
  auto& cluster = moldar::engine::testing::PgCluster::Get();
  if (!std::getenv("PGHOST") && !cluster.Start()) {
    std::fprintf(stderr, "pg_bench: no server: %s\n", cluster.WhyNot().c_str());
    return 1;
  }
  const std::string dir = std::filesystem::temp_directory_path() / ("moldar-pg-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<Rec> records = MakeRecords(n);
  std::vector<int32_t> probes(std::min<size_t>(n, 5000));
  std::mt19937 rng(11);
  // Probes may repeat, but each is below n and so names a record that was inserted.
  for (auto& p : probes) p = static_cast<int32_t>(rng() % n);
  std::vector<int32_t> victims(n);
  for (size_t i = 0; i < n; ++i) victims[i] = static_cast<int32_t>(i);
  std::shuffle(victims.begin(), victims.end(), rng);
  // Updates take victims from the front and deletes from the back. Half of n as the limit keeps
  // the two apart: with n = 20000, updates use indexes 0 to 4999 and deletes 19999 down to 15000.
  const size_t changes = std::min<size_t>(n / 2, 5000);

  // The ratio columns at the end refer to these stores by position, so a change of order here must
  // be carried over there.
  std::vector<std::unique_ptr<Store>> stores;
  stores.push_back(std::make_unique<EngineStore>("engine, local file", dir + "/bench.dat", false));
  stores.push_back(std::make_unique<EngineStore>("engine, pg: file", "pg:bench.dat", true));
  stores.push_back(std::make_unique<SqlStore>());
  stores.push_back(std::make_unique<EngineStore>("engine, encrypted pg:", "pg:bench sealed.dat", true, "bench"));
  const char* steps[] = {"insert (one transaction)", "scan along key 0",   "scan along key 1",
                         "step in physical order",   "get equal (random)", "update changing key 1",
                         "delete by key 0"};
  std::vector<std::vector<Measure>> results(stores.size(), std::vector<Measure>(7));
  for (size_t s = 0; s < stores.size(); ++s) {
    Store& st = *stores[s];
    if (!st.Create()) {
      std::fprintf(stderr, "pg_bench: %s: cannot create\n", st.Name());
      return 1;
    }
    // Runs one step and stores its averages. A body that returns false ends the whole program, so
    // the table never shows a step that failed.
    auto timed = [&](int step, size_t ops, const std::function<bool()>& body) {
      const uint64_t t0 = st.RoundTrips();
      const auto c0 = Clock::now();
      if (!body()) {
        std::fprintf(stderr, "pg_bench: %s: %s failed\n", st.Name(), steps[step]);
        std::exit(1);
      }
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - c0).count();
      results[s][static_cast<size_t>(step)] = {ns / static_cast<double>(ops),
                                               static_cast<double>(st.RoundTrips() - t0) / static_cast<double>(ops)};
    };
    // The cost of begin and commit is spread over all n inserts.
    timed(0, n, [&] {
      if (!st.Begin()) return false;
      for (const Rec& r : records) {
        if (!st.Insert(r)) return false;
      }
      return st.End();
    });
    timed(1, n, [&] { return st.ScanKey(0) == n; });
    timed(2, n, [&] { return st.ScanKey(1) == n; });
    timed(3, n, [&] { return st.ScanPhysical() == n; });
    // No transaction is opened around these reads, unlike the steps that change records.
    timed(4, probes.size(), [&] {
      for (int32_t id : probes) {
        if (!st.GetEqual(id)) return false;
      }
      return true;
    });
    timed(5, changes, [&] {
      if (!st.Begin()) return false;
      // The extra 4 bytes take the surplus padding and the terminating zero; UpdateKey1 uses just
      // the first 20 bytes.
      char key1[kKey1 + 4];
      for (size_t i = 0; i < changes; ++i) {
        // No record starts out with a "moved" key, so every update really changes key 1 and its
        // index entry.
        std::snprintf(key1, sizeof key1, "moved %05u          ", static_cast<unsigned>(i % 1000));
        if (!st.UpdateKey1(victims[i], key1)) return false;
      }
      return st.End();
    });
    timed(6, changes, [&] {
      if (!st.Begin()) return false;
      for (size_t i = 0; i < changes; ++i) {
        if (!st.Delete(victims[n - 1 - i])) return false;
      }
      return st.End();
    });
    st.Close();
  }
  std::printf("%zu records of 100 bytes; time per operation (ns) and round trips to the server per operation\n", n);
  std::printf("%-26s", "step");
  for (auto& st : stores) std::printf(" | %-24s", st->Name());
  std::printf(" | pg: / local | pg: / SQL | encrypted / pg:\n");
  for (size_t step = 0; step < 7; ++step) {
    std::printf("%-26s", steps[step]);
    for (size_t s = 0; s < stores.size(); ++s) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "%.0f ns, %.3f trips", results[s][step].ns, results[s][step].trips);
      std::printf(" | %-24s", cell);
    }
    // Each ratio divides the first-named store's time by the second's, so above 1 the first is
    // slower: 3000 ns against 1500 ns prints as 2.0.
    std::printf(" | %11.1f | %9.2f | %15.2f\n", results[1][step].ns / results[0][step].ns,
                results[1][step].ns / results[2][step].ns, results[3][step].ns / results[1][step].ns);
  }
  std::filesystem::remove_all(dir);
  cluster.Stop();
  return 0;
}
