/*
 * Runs SQL on one libpq session with the asynchronous calls, so that the wait for an answer can
 * have a deadline. Exec and Simple both connect through Ensure, send their text and leave the
 * waiting to Wait, which hands back the last result or closes the session. Statement names are
 * valid only in the session that prepared them, so they are forgotten together with it. A
 * generation number tells callers that a session was replaced, and the SQLSTATE of a server error
 * decides the engine status.
 */
#include "engine/pg/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace moldar::engine::pg {

namespace {

std::atomic<uint64_t> g_round_trips{0};

// The longest a statement may go unanswered (a lock wait excepted):
// MOLDAR_PG_TIMEOUT seconds, 30 unless set.
int StatementDeadlineMs() {
  // Text that is no number parses as 0 and takes the default, like every value outside 1 to 86400.
  // The upper bound keeps the product inside an int: 86400 * 1000 is 86,400,000.
  const char* s = std::getenv("MOLDAR_PG_TIMEOUT");
  const long v = s ? std::strtol(s, nullptr, 10) : 0;
  return v >= 1 && v <= 86400 ? static_cast<int>(v * 1000) : 30000;
}

int64_t NowMs() {
  // The monotonic clock does not jump when the system time is set, so a deadline keeps its length.
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

void IgnoreNotice(void*, const char*) {}

}  // namespace

Result& Result::operator=(Result&& o) noexcept {
  if (this != &o) {
    if (r_) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

Result::~Result() {
  if (r_) PQclear(r_);
}

// A Result that holds nothing counts as no rows; the cell readers below need a row that exists.
int Result::Rows() const { return r_ ? PQntuples(r_) : 0; }

bool Result::Null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }

std::string_view Result::Bytes(int row, int col) const {
  return {PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col))};
}

int64_t Result::Int(int row, int col) const {
  const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, col));
  const int n = PQgetlength(r_, row, col);
  uint64_t v = 0;
  // Binary integers arrive with the highest byte first: an int2 of FF FE gives 0xFFFE here, and
  // the sign fill below makes it -2.
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  // A single byte is a bool, which has no sign to extend.
  if (n == 1) return static_cast<int64_t>(v);
  // Eight bytes fill v already, and a shift by 64 bits would be undefined.
  if (n < 8 && n > 0 && (p[0] & 0x80)) v |= ~uint64_t{0} << (8 * n);  // sign
  return static_cast<int64_t>(v);
}

Connection::~Connection() { Drop(); }

uint64_t Connection::RoundTrips() { return g_round_trips.load(std::memory_order_relaxed); }

void Connection::Drop() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
  prepared_.clear();
}

void Connection::Forget() {
  // The child must not send the parent's session its goodbye: the socket
  // is shared with the parent. The small allocation is left behind.
  conn_ = nullptr;
  prepared_.clear();
}

Status Connection::Ensure() {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return kOk;
  Drop();
  // Everything else comes from libpq's environment and service file.
  const char* keys[4] = {nullptr, nullptr, nullptr, nullptr};
  const char* values[4] = {nullptr, nullptr, nullptr, nullptr};
  // libpq reads the pairs up to the first null key. Three at most are filled, so the fourth entry
  // ends the list.
  int n = 0;
  keys[n] = "application_name";
  values[n++] = "moldar";
  // A value passed here would override the environment variable, so the 10 seconds are given only
  // when it is not set.
  if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keys[n] = "connect_timeout";
    values[n++] = "10";
  }
  // A server that vanishes from the network is noticed, not waited for.
  keys[n] = "keepalives_idle";
  values[n++] = "30";
  conn_ = PQconnectdbParams(keys, values, 0);
  g_round_trips.fetch_add(1, std::memory_order_relaxed);
  if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
    Drop();
    return RM_STATUS_IO_ERROR;
  }
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  ++generation_;
  return kOk;
}

// Reads results until libpq reports the end of the statement with a null one, which it needs
// before it takes the next command. The last result is handed over in *last and the caller must
// clear it.
Status Connection::Wait(bool wait_forever, std::string* sqlstate, pg_result** last) {
  const int64_t deadline = NowMs() + StatementDeadlineMs();
  *last = nullptr;
  for (;;) {
    if (PQconsumeInput(conn_) == 0) break;
    while (!PQisBusy(conn_)) {
      pg_result* r = PQgetResult(conn_);
      if (r == nullptr) return kOk;
      if (*last) PQclear(*last);
      *last = r;
    }
    struct pollfd p = {PQsocket(conn_), POLLIN, 0};
    int timeout = -1;
    if (!wait_forever) {
      const int64_t left = deadline - NowMs();
      if (left <= 0) break;
      timeout = static_cast<int>(left);
    }
    const int got = poll(&p, 1, timeout);
    // A signal only interrupts the poll: the loop goes on, with the time left computed again from
    // the fixed deadline.
    if (got < 0 && errno != EINTR) break;
  }
  // No answer: the session is given up (the server ends what it started
  // when it notices), and the caller hears of an I/O error.
  if (*last) PQclear(*last);
  *last = nullptr;
  Drop();
  *sqlstate = "conn";
  return RM_STATUS_IO_ERROR;
}

Status Connection::Exec(const std::string& name, const std::string& sql, const std::vector<Param>& params, Result* out,
                        std::string* sqlstate, bool wait_forever) {
  sqlstate->clear();
  RM_TRY(Ensure());
  const int n = static_cast<int>(params.size());
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size()), formats(params.size(), 1);
  for (int i = 0; i < n; ++i) {
    values[i] = params[i].null ? nullptr : static_cast<const char*>(params[i].data);
    lengths[i] = params[i].length;
  }
  auto known = prepared_.find(sql);
  // The count of statements prepared so far makes the name unique in the session, even when two
  // SQL texts share a name: with three known, "unlock" becomes "unlock_3".
  std::string statement = known == prepared_.end() ? name + "_" + std::to_string(prepared_.size()) : known->second;
  if (known == prepared_.end()) {
    // Parameter types come from the statement's own casts.
    if (PQsendPrepare(conn_, statement.c_str(), sql.c_str(), 0, nullptr) == 0) {
      Drop();
      *sqlstate = "conn";
      return RM_STATUS_IO_ERROR;
    }
    g_round_trips.fetch_add(1, std::memory_order_relaxed);
    pg_result* r = nullptr;
    // Only the execution may wait without a limit; the prepare has the deadline even when
    // wait_forever is set.
    RM_TRY(Wait(false, sqlstate, &r));
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) {
      const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
      *sqlstate = state ? state : "XX000";
      if (r) PQclear(r);
      return StatusOfSqlState(*sqlstate);
    }
    PQclear(r);
    prepared_[sql] = statement;
  }
  if (PQsendQueryPrepared(conn_, statement.c_str(), n, values.data(), lengths.data(), formats.data(), 1) == 0) {
    Drop();
    *sqlstate = "conn";
    return RM_STATUS_IO_ERROR;
  }
  g_round_trips.fetch_add(1, std::memory_order_relaxed);
  pg_result* r = nullptr;
  RM_TRY(Wait(wait_forever, sqlstate, &r));
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    *sqlstate = state ? state : "XX000";
    if (r) PQclear(r);
    // An error result can be the last word of a session the server ended. It is then reported as a
    // lost connection, not by its SQLSTATE.
    if (PQstatus(conn_) != CONNECTION_OK) {
      Drop();
      *sqlstate = "conn";
      return RM_STATUS_IO_ERROR;
    }
    return StatusOfSqlState(*sqlstate);
  }
  *out = Result(r);
  return kOk;
}

Status Connection::Simple(const std::string& sql, std::string* sqlstate) {
  sqlstate->clear();
  RM_TRY(Ensure());
  if (PQsendQuery(conn_, sql.c_str()) == 0) {
    Drop();
    *sqlstate = "conn";
    return RM_STATUS_IO_ERROR;
  }
  g_round_trips.fetch_add(1, std::memory_order_relaxed);
  pg_result* r = nullptr;
  RM_TRY(Wait(false, sqlstate, &r));
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  Status s = kOk;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    *sqlstate = state ? state : "XX000";
    s = StatusOfSqlState(*sqlstate);
    if (PQstatus(conn_) != CONNECTION_OK) {
      Drop();
      *sqlstate = "conn";
      s = RM_STATUS_IO_ERROR;
    }
  }
  if (r) PQclear(r);
  return s;
}

Status StatusOfSqlState(const std::string& s) {
  if (s == "23505") return RM_STATUS_DUPLICATE_KEY;
  if (s == "55P03") return RM_STATUS_RECORD_IN_USE;  // lock not available
  if (s == "40P01") return RM_STATUS_DEADLOCK;
  if (s == "40001") return RM_STATUS_RECORD_CHANGED;  // serialization failure
  if (s == "42501") return RM_STATUS_ACCESS_DENIED;   // insufficient privilege
  if (s == "53100") return RM_STATUS_DISK_FULL;
  if (s == "25P02") return RM_STATUS_NO_TRANSACTION;  // the transaction failed before
  if (s == "57014") return RM_STATUS_FILE_IN_USE;     // cancelled by a server-side timeout
  return RM_STATUS_IO_ERROR;
}

}  // namespace moldar::engine::pg
