/*
 * Builds a throwaway PostgreSQL data directory under /tmp, starts and stops its server through
 * pg_ctl, and runs SQL in it with psql. Start makes the directory through Make when there is none
 * yet; StopNow leaves the data in place, so a later Start brings the same cluster back. made_ and
 * running_ record how far this has got and let repeated calls return early. Shell commands append
 * their output to commands.log in the directory, while psql runs from an argument list and hands
 * its output back.
 */
#include "pg_cluster.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/child_process.h"
#include "support/shell_quote.h"

namespace moldar::engine::testing {

namespace {

namespace fs = std::filesystem;

using test_support::ShellQuote;

// initdb's folder: MOLDAR_PG_BINDIR, the newest Debian cluster binaries,
// or the PATH.
std::string FindBinaries() {
  if (const char* b = std::getenv("MOLDAR_PG_BINDIR")) return b;
  std::string best;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = e.path() / "bin";
    if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && bin.string() > best) best = bin.string();
  }
  if (!best.empty()) return best;
  // An empty result means the programs are found through the PATH, "-" that there are none; Make
  // adds a slash only behind a real folder.
  if (std::system("command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1") == 0) return "";
  return "-";
}

}  // namespace

PgCluster& PgCluster::Get() {
  static PgCluster cluster;
  return cluster;
}

int PgCluster::Run(const std::string& command, bool as_owner) {
  std::string c = command;
  // PostgreSQL's server programs refuse to run as root.
  if (as_owner && geteuid() == 0) c = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + c;
  const int rc = std::system((c + " >>" + ShellQuote(dir_ + "/commands.log") + " 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

bool PgCluster::Make() {
  if (made_) return true;
  bin_ = FindBinaries();
  if (bin_ == "-") {
    why_not_ = "no initdb and pg_ctl (install postgresql-15, or set MOLDAR_PG_BINDIR)";
    return false;
  }
  if (!bin_.empty()) bin_ += "/";
  char templ[] = "/tmp/moldar-pg-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    why_not_ = "no temporary directory";
    return false;
  }
  dir_ = templ;
  // mkdtemp gives the directory to its creator alone (mode 0700), so nobody could not write there
  // without this.
  if (geteuid() == 0 && chown(dir_.c_str(), 65534, 65534) != 0) {
    why_not_ = "cannot hand the directory to nobody";
    return false;
  }
  if (Run(bin_ + "initdb -D " + ShellQuote(dir_ + "/data") + " -U moldar --auth=trust -E UTF8 --no-sync", true) != 0) {
    why_not_ = "initdb failed";
    std::error_code ec;
    fs::remove_all(dir_, ec);
    return false;
  }
  made_ = true;
  setenv("PGHOST", dir_.c_str(), 1);
  setenv("PGPORT", "5432", 1);
  setenv("PGUSER", "moldar", 1);
  setenv("PGDATABASE", "postgres", 1);
  unsetenv("PGSERVICE");
  unsetenv("PGPASSWORD");
  return true;
}

bool PgCluster::Start() {
  if (running_) return true;
  if (!Make()) return false;
  // With fsync off a killed server still keeps its commits, since the operating system holds the
  // written pages; only a crash of the machine would lose them.
  const std::string options = "-k " + dir_ + " -c listen_addresses= -p 5432 -c fsync=off -c max_connections=60";
  if (Run(bin_ + "pg_ctl -D " + ShellQuote(dir_ + "/data") + " -o " + ShellQuote(options) + " -l " +
              ShellQuote(dir_ + "/server.log") + " -w -t 60 start",
          true) != 0) {
    why_not_ = "pg_ctl start failed (see " + dir_ + "/server.log)";
    return false;
  }
  running_ = true;
  return true;
}

bool PgCluster::StopNow() {
  if (!running_) return true;
  // Cleared before the command runs, so Start tries again even after a failed stop.
  running_ = false;
  return Run(bin_ + "pg_ctl -D " + ShellQuote(dir_ + "/data") + " -m immediate -w stop", true) == 0;
}

void PgCluster::Stop() {
  if (running_) {
    Run(bin_ + "pg_ctl -D " + ShellQuote(dir_ + "/data") + " -m immediate -w stop", true);
    running_ = false;
  }
  if (made_ && !std::getenv("MOLDAR_KEEP_PG")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    made_ = false;
  }
}

std::string PgCluster::Psql(const std::string& sql, int* exit_code) {
  test_support::ChildOptions options;
  options.merge_stderr = true;
  if (geteuid() == 0) {
    options.user = "nobody";
    options.group = "nogroup";
  }
  const test_support::ChildResult run =
      test_support::RunProgram({bin_ + "psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", sql}, options);
  if (exit_code) *exit_code = run.exit_code;
  return run.out;
}

}  // namespace moldar::engine::testing
