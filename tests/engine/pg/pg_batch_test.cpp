// Moving a file to the server and back with the batch commands a user
// knows: save, load, clone, copy, recover, export and import between local and pg: files, run as
// the user runs them (the program in a subprocess, libpq's environment
// pointing at the test cluster).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "pg_test_support.h"
#include "support/scratch_directory.h"
#include "support/shell_quote.h"

namespace moldar::engine::testing {
namespace {

using test_support::ShellQuote;

int Moldar(const std::string& args, const std::string& out = "/dev/null") {
  const int rc =
      std::system((std::string(MOLDAR_BINARY) + " " + args + " >" + ShellQuote(out) + " 2>/dev/null").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

// Records along key 0, whole.
std::vector<std::vector<uint8_t>> Records(const std::string& path) {
  Client c;
  EXPECT_EQ(c.Open(path), 0) << path;
  std::vector<std::vector<uint8_t>> out;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) out.push_back(c.got);
  return out;
}

TEST(ServerBatch, SaveLoadCloneCopyRecoverExportAndImportBothWays) {
  MOLDAR_NEED_PG();
  TempDir dir;
  const std::string local = dir.File("source.dat");
  {
    FileLayout s(16, 1024, RM_FILE_VARIABLE_LENGTH);
    s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
    s.Key({{9, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
    ASSERT_EQ(CreateFile(local, s), 0);
    Client c;
    ASSERT_EQ(c.Open(local), 0);
    for (int32_t i = 0; i < 300; ++i) {
      std::vector<uint8_t> r = Rec(i, i * 7);
      r.resize(16 + static_cast<size_t>(i % 50), static_cast<uint8_t>('a' + i % 26));  // variable parts
      ASSERT_EQ(c.Insert(r), 0);
    }
  }
  const std::string saved = dir.File("saved.seq"), again = dir.File("again.seq");
  // To the server: clone the definition, load the records.
  ASSERT_EQ(Moldar("save " + ShellQuote(local) + " " + ShellQuote(saved)), 0);
  ASSERT_EQ(Moldar("clone " + ShellQuote(local) + " " + ShellQuote("pg:moved file")), 0);
  ASSERT_EQ(Moldar("load " + ShellQuote("pg:moved file") + " " + ShellQuote(saved)), 0);
  EXPECT_EQ(Records("pg:moved file"), Records(local));
  // And back: saved from the server, the same bytes.
  ASSERT_EQ(Moldar("save " + ShellQuote("pg:moved file") + " " + ShellQuote(again)), 0);
  EXPECT_EQ(test_support::ReadFileText(again), test_support::ReadFileText(saved));
  const std::string back = dir.File("back.dat");
  ASSERT_EQ(Moldar("clone " + ShellQuote("pg:moved file") + " " + ShellQuote(back)), 0);
  ASSERT_EQ(Moldar("load " + ShellQuote(back) + " " + ShellQuote(again)), 0);
  EXPECT_EQ(Records(back), Records(local));
  // Copy in one step, both ways.
  ASSERT_EQ(Moldar("copy " + ShellQuote(local) + " " + ShellQuote("pg:copied")), 0);
  EXPECT_EQ(Records("pg:copied"), Records(local));
  const std::string copied_back = dir.File("copied back.dat");
  ASSERT_EQ(Moldar("copy " + ShellQuote("pg:copied") + " " + ShellQuote(copied_back)), 0);
  EXPECT_EQ(Records(copied_back), Records(local));
  // Recover from the server to a local file.
  const std::string recovered = dir.File("recovered.dat");
  ASSERT_EQ(Moldar("recover " + ShellQuote("pg:copied") + " " + ShellQuote(recovered)), 0);
  EXPECT_EQ(Records(recovered), Records(local));
  // Export gives the same text from either; import fills a server file.
  const std::string from_local = dir.File("local.jsonl"), from_server = dir.File("server.jsonl");
  ASSERT_EQ(Moldar("export " + ShellQuote(local) + " --format jsonl", from_local), 0);
  ASSERT_EQ(Moldar("export " + ShellQuote("pg:copied") + " --format jsonl", from_server), 0);
  EXPECT_FALSE(test_support::ReadFileText(from_local).empty());
  EXPECT_EQ(test_support::ReadFileText(from_server), test_support::ReadFileText(from_local));
  ASSERT_EQ(Moldar("clone " + ShellQuote(local) + " " + ShellQuote("pg:imported")), 0);
  ASSERT_EQ(Moldar("import " + ShellQuote("pg:imported") + " " + ShellQuote(from_local) + " --format jsonl"), 0);
  EXPECT_EQ(Records("pg:imported"), Records(local));
  // A file that is not there is a failure, as for a local one.
  EXPECT_EQ(Moldar("save " + ShellQuote("pg:not there") + " " + ShellQuote(dir.File("x.seq"))), 1);
}

}  // namespace
}  // namespace moldar::engine::testing
