// One connection to a PostgreSQL server, as libpq's environment selects
// it (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSFILE, PGSERVICE), with
// statements prepared once per connection and every value sent as a
// parameter. A statement that cannot reach the server, or gets no answer
// within the statement deadline, drops the connection and answers status 2;
// the next call connects again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status.h"

struct pg_conn;
struct pg_result;

namespace moldar::engine::pg {

// One parameter: bytes (binary), or SQL NULL.
struct Param {
  const void* data = nullptr;
  int length = 0;
  bool null = false;
  static Param Bytes(const void* p, size_t n) { return {n ? p : "", static_cast<int>(n), false}; }
  static Param Text(std::string_view s) { return {s.data(), static_cast<int>(s.size()), false}; }
  static Param Null() { return {nullptr, 0, true}; }
};

// A result, freed when it goes. Columns are binary unless the statement
// asked for text.
class Result {
 public:
  Result() = default;
  explicit Result(pg_result* r) : r_(r) {}
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result& operator=(Result&& o) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();
  int Rows() const;
  bool Null(int row, int col) const;
  std::string_view Bytes(int row, int col) const;
  int64_t Int(int row, int col) const;  // an int2, int4 or int8 or bool column (binary)
  pg_result* Get() const { return r_; }

 private:
  pg_result* r_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects when not connected. 2 when the server cannot be reached.
  Status Ensure();
  bool Connected() const { return conn_ != nullptr; }
  // Raised by every new connection: what a connection held (locks, a
  // transaction, prepared statements) is gone when it changed.
  uint64_t Generation() const { return generation_; }

  // Runs a prepared statement (prepared on this connection the first time
  // its SQL is met; the name only tells it apart in the server's views). wait_forever: no deadline (a lock wait).
  // *sqlstate receives the error's SQLSTATE ("" on success, "conn" when the server went away).
  Status Exec(const std::string& name, const std::string& sql, const std::vector<Param>& params, Result* out,
              std::string* sqlstate, bool wait_forever = false);
  // A statement without parameters or results (BEGIN, COMMIT, DDL).
  Status Simple(const std::string& sql, std::string* sqlstate);

  // Round trips to the server since the start (for the benchmarks).
  static uint64_t RoundTrips();

  // After fork in the child: the parent's socket is the parent's; the
  // connection is forgotten without a word to the server.
  void Forget();
  // Closes the connection (locks and a transaction go with it).
  void Drop();

 private:
  Status Wait(bool wait_forever, std::string* sqlstate, pg_result** last);
  pg_conn* conn_ = nullptr;
  uint64_t generation_ = 0;
  std::map<std::string, std::string> prepared_;  // SQL text -> statement name
};

// The status of a failed statement, by its SQLSTATE.
Status StatusOfSqlState(const std::string& sqlstate);

}  // namespace moldar::engine::pg
