// The screens on a pg: file, as the user meets them: the program in tmux,
// started on a file kept on the test cluster, walks, updates and closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/tmux_session.h"
#include "pg_test_support.h"

namespace moldar::engine::testing {
namespace {

using moldar::e2e::TmuxSession;

TEST(ServerScreens, TheProgramOpensWalksAndUpdatesAPgFile) {
  MOLDAR_NEED_PG();
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string demo = dir.File("demo.dat");
  ASSERT_EQ(std::system((std::string(MOLDAR_MAKE_DEMO) + " '" + demo + "' > /dev/null").c_str()), 0);
  ASSERT_EQ(std::system(
                (std::string(MOLDAR_BINARY) + " copy '" + demo + "' 'pg:demo on the server' >/dev/null 2>&1").c_str()),
            0);
  {
    Client before;
    ASSERT_EQ(before.Open("pg:demo on the server"), 0);
    ASSERT_EQ(before.Get(RM_OP_GET_LAST, 0), 0);
    ASSERT_EQ(std::string(before.got.begin(), before.got.end()).find("AB"), std::string::npos);
  }
  std::vector<std::string> env = {"MOLDAR_SETUP=" + dir.File("MOLDAR.CFG")};
  for (const char* v : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE"})
    env.push_back(std::string(v) + "=" + std::getenv(v));
  TmuxSession s(std::string(MOLDAR_BINARY) + " 'pg:demo on the server'", 80, 25, env);
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("File open successful.")) << s.Screen();
  s.Send("Enter");
  ASSERT_TRUE(s.WaitFor("Open...  Ctrl-O")) << s.Screen();
  s.Send("Escape");
  ASSERT_TRUE(s.WaitForGone("Open...  Ctrl-O"));
  s.Send("Escape");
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
  s.Send("M-x");
  ASSERT_TRUE(s.WaitFor("File close successful.")) << s.Screen();
  s.Send("Enter");
  for (int i = 0; i < 100 && s.Alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(s.Alive());
  // The change is on the server: the last record along key 0 holds it.
  Client c;
  ASSERT_EQ(c.Open("pg:demo on the server"), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_LAST, 0), 0);
  EXPECT_NE(std::string(c.got.begin(), c.got.end()).find("AB"), std::string::npos);
}

}  // namespace
}  // namespace moldar::engine::testing
