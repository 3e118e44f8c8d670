// The screens on a pg: file, as the user meets them: the program in tmux,
// started on a file kept on the test cluster, walks, updates and closes it.
#include <gtest/gtest.h>

#include "pg_test_support.h"
#include "support/child_process.h"
#include "support/program_session.h"

namespace moldar::engine::testing {
namespace {

using test_support::TmuxSession;

TEST(ServerScreens, TheProgramOpensWalksAndUpdatesAPgFile) {
  MOLDAR_NEED_PG();
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string demo = dir.File("demo.dat");
  ASSERT_TRUE(test_support::MakeDemoFile(demo));
  ASSERT_EQ(test_support::RunProgram({MOLDAR_BINARY, "copy", demo, "pg:demo on the server"}).exit_code, 0);
  {
    Client before;
    ASSERT_EQ(before.Open("pg:demo on the server"), 0);
    ASSERT_EQ(before.Get(RM_OP_GET_LAST, 0), 0);
    ASSERT_EQ(std::string(before.got.begin(), before.got.end()).find("AB"), std::string::npos);
  }
  test_support::ProgramStart start;
  for (const char* v : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE"})
    start.env.push_back(std::string(v) + "=" + std::getenv(v));
  auto started = test_support::StartOnFile(dir.Path(), "'pg:demo on the server'", start);
  ASSERT_TRUE(started) << "the pg: file did not open";
  TmuxSession& s = *started;
  // The data buffer, the first record, the last, and past it: End of file.
  s.Send("M-d");
  ASSERT_TRUE(s.WaitFor("Data Buffer:")) << s.Screen();
  s.Send("C-End");
  s.Send("C-n");
  ASSERT_TRUE(s.WaitFor("Operation: Read next record")) << s.Screen();
  EXPECT_TRUE(s.WaitFor("Error    : End of file")) << s.Screen();
  s.Send("Escape");
  ASSERT_TRUE(s.WaitForGone("Operation: Read next record"));
  // Typed into the first bytes of the name field and stored by Update.
  s.Send("Down");
  s.Type("4142");
  ASSERT_TRUE(s.WaitFor("\u2502AB")) << s.Screen();
  s.Send("C-u");
  ASSERT_TRUE(s.WaitFor("Record has been updated.")) << s.Screen();
  s.Send("Enter");
  ASSERT_TRUE(s.WaitForGone("Record has been updated."));
  EXPECT_TRUE(test_support::ExitClosingTheFile(s)) << s.Screen();
  // The change is on the server: the last record along key 0 holds it.
  Client c;
  ASSERT_EQ(c.Open("pg:demo on the server"), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_LAST, 0), 0);
  EXPECT_NE(std::string(c.got.begin(), c.got.end()).find("AB"), std::string::npos);
}

}  // namespace
}  // namespace moldar::engine::testing
