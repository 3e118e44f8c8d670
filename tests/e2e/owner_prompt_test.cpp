// A batch command on a terminal asks for a file's owner name without
// echoing it, when MOLDAR_OWNER does not give it.
#include <gtest/gtest.h>

#include <string>

#include "record/keyed_file.h"
#include "support/program_session.h"
#include "support/scratch_directory.h"

namespace moldar::e2e {
namespace {

using namespace test_support;

TEST(BatchOwnerPrompt, TheOwnerIsAskedWithoutEchoOnATerminal) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = ScratchDirectory("e2e-owner-prompt-");
  const std::string file = dir + "/owned.dat";
  ASSERT_TRUE(MakeDemoFile(file));
  {
    record::KeyedFile owned(file, nullptr);
    owned.Open(RM_MODE_NORMAL, "");
    owned.SetOwner("Hidden7", 0);
    ASSERT_EQ(owned.Status(), 0);
    owned.Close();
  }
  // Run in the file's directory, so that the prompt fits on a line; the
  // shell keeps the pane after the command so that its output stays.
  TmuxSession s("sh -c " + ShellQuote("cd " + ShellQuote(dir) + " && env -u MOLDAR_OWNER " + ShellQuote(MOLDAR_BINARY) +
                                      " stat owned.dat; echo exit=$?; sleep 30"));
  ASSERT_TRUE(s.Started());
  ASSERT_TRUE(s.WaitFor("Owner name of owned.dat:")) << s.Screen();
  s.Type("Hidden7");
  s.Send("Enter");
  ASSERT_TRUE(s.WaitFor("exit=0")) << s.Screen();
  EXPECT_NE(s.Screen().find("records        300"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.Screen().find("Hidden7"), std::string::npos) << s.Screen();
}

}  // namespace
}  // namespace moldar::e2e
