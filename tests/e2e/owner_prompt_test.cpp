// A batch command on a terminal asks for a file's owner name without
// echoing it, when MOLDAR_OWNER does not give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/tmux_session.h"
#include "record/keyed_file.h"

namespace moldar::e2e {
namespace {

TEST(BatchOwnerPrompt, TheOwnerIsAskedWithoutEchoOnATerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  std::filesystem::path dir = base != nullptr && *base != '\0' ? base : std::filesystem::temp_directory_path();
  dir /= "e2e-owner-prompt";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "owned.dat").string();
  ASSERT_EQ(std::system((std::string(MOLDAR_MAKE_DEMO) + " " + file + " > /dev/null").c_str()), 0);
  {
    record::KeyedFile owned(file, nullptr);
    owned.Open(RM_MODE_NORMAL, "");
    owned.SetOwner("Hidden7", 0);
    ASSERT_EQ(owned.Status(), 0);
    owned.Close();
  }
  // The shell keeps the pane after the command so that its output stays.
  TmuxSession s("env -u MOLDAR_OWNER " + std::string(MOLDAR_BINARY) + " stat " + file + "; echo exit=$?; sleep 30");
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Owner name of " + file + ":")) << s.Screen();
  s.Type("Hidden7");
  s.Send("Enter");
  ASSERT_TRUE(s.WaitFor("exit=0")) << s.Screen();
  EXPECT_NE(s.Screen().find("records        300"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.Screen().find("Hidden7"), std::string::npos) << s.Screen();
}

}  // namespace
}  // namespace moldar::e2e
