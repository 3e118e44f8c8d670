// The Open dialog in the real program: patterns, moving through
// directories, the two refusals, and a read-only open with an owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_session.h"
#include "support/scratch_directory.h"

namespace moldar::e2e {
namespace {

using namespace test_support;

class OpenDialogE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = ScratchDirectory("e2e-open-");
    std::filesystem::create_directories(dir_ + "/sub");
    ASSERT_TRUE(MakeDemoFile(dir_ + "/data.dat"));
    std::ofstream(dir_ + "/notes.txt") << "notes";
    std::ofstream(dir_ + "/sub/inner.dat") << "x";
  }
  std::string dir_;
};

TEST_F(OpenDialogE2eTest, PatternsDirectoriesRefusalsAndReadOnlyOpen) {
  // Started in the scratch directory; only the menu is closed, so that
  // Ctrl-O goes to the menu bar.
  auto s = StartProgram(dir_);
  ASSERT_TRUE(s->Started());
  ASSERT_TRUE(s->WaitFor("Open...  Ctrl-O")) << s->Screen();
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("Open...  Ctrl-O"));
  s->Send("C-o");
  ASSERT_TRUE(s->WaitFor("Open File")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("notes.txt")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("data.dat"));
  EXPECT_TRUE(s->WaitFor("sub/"));

  // A pattern refreshes the lists; case does not matter.
  s->Type("*.DAT");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("notes.txt")) << s->Screen();
  EXPECT_NE(s->Screen().find("data.dat"), std::string::npos);

  // Into a subdirectory and back with "..".
  s->Send("M-n");
  s->Type("sub");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("inner.dat")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("sub/ ")) << s->Screen();  // the directory line ends in sub/
  s->Send("M-n");
  s->Type("..");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("inner.dat")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("data.dat"));

  // The two refusals keep the dialog open.
  s->Send("M-n");
  s->Type(std::string(260, 'n') + ".dat");  // longer than a name may be
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("Invalid file name.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Invalid file name."));
  s->Send("M-n");
  s->Type("/no/such/directory/*.dat");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("Invalid drive or directory.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Invalid drive or directory."));
  EXPECT_TRUE(s->WaitFor("Open File"));

  // Owner (one '*' per character) and Read Only.
  s->Send("M-n");
  s->Type("data.dat");
  s->Send("M-w");
  s->Type("owner1");
  ASSERT_TRUE(s->WaitFor("******")) << s->Screen();
  EXPECT_EQ(s->Screen().find("owner1"), std::string::npos);
  s->Send("M-m");
  s->Send("Down");
  s->Send("Down");
  ASSERT_TRUE(s->WaitFor("(\u2022) Read Only")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(AnswerOpened(*s)) << s->Screen();

  // Read only: an update is refused by the record manager.
  s->Send("C-Home");
  s->Send("C-u");
  ASSERT_TRUE(s->WaitFor("Access to file denied")) << s->Screen();
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("Access to file denied"));
  EXPECT_TRUE(ExitClosingTheFile(*s)) << s->Screen();
}

}  // namespace
}  // namespace moldar::e2e
