// A private PostgreSQL cluster for the tests of pg: files: made with
// initdb in a fresh temporary directory and started with pg_ctl on a Unix
// socket in that directory only (no TCP), as the unprivileged user
// "nobody" when the tests run as root. One cluster per test process,
// started before the first test and stopped after the last; libpq's
// environment (PGHOST, PGPORT, PGUSER, PGDATABASE) points at it.
//
// Where no PostgreSQL binaries exist the tests skip with a message, unless
// MOLDAR_REQUIRE_PG is set (CI), where that is a failure.
#pragma once

#include <cstdlib>
#include <string>

namespace moldar::engine::testing {

class PgCluster {
 public:
  // The cluster of this process (started by the test environment).
  static PgCluster& Get();

  bool Running() const { return running_; }
  const std::string& WhyNot() const { return why_not_; }
  const std::string& SocketDir() const { return dir_; }

  bool Start();
  // Stops at once, as a crash would (no checkpoint): what was committed
  // must come back at the next start.
  bool StopNow();
  void Stop();
  // Runs SQL through psql as the cluster's superuser; its output.
  std::string Psql(const std::string& sql, int* exit_code = nullptr);

 private:
  bool Make();
  int Run(const std::string& command, bool as_owner);
  std::string bin_;
  std::string dir_;
  bool made_ = false;
  bool running_ = false;
  std::string why_not_;
};

// Skips the test (in a GoogleTest test) (or fails it, under MOLDAR_REQUIRE_PG) without a server.
#define MOLDAR_NEED_PG()                                                                        \
  do {                                                                                          \
    auto& pg_cluster = ::moldar::engine::testing::PgCluster::Get();                             \
    if (!pg_cluster.Running()) {                                                                \
      if (std::getenv("MOLDAR_REQUIRE_PG")) FAIL() << "no PostgreSQL: " << pg_cluster.WhyNot(); \
      GTEST_SKIP() << "no PostgreSQL: " << pg_cluster.WhyNot();                                 \
    }                                                                                           \
  } while (0)

}  // namespace moldar::engine::testing
