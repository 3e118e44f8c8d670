// The Fields window in the real program: every field of the data buffer
// under its name, following the reads, and edited by typing a value in the
// field's own type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"

namespace moldar::e2e {
namespace {

using namespace std::chrono_literals;

class FieldsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    const char* base = std::getenv("MOLDAR_TEST_TMP");
    std::filesystem::path d = base != nullptr && *base != '\0' ? base : std::filesystem::temp_directory_path();
    d /= std::string("e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    dir_ = d.string();
  }

  // The demo file with `layout` beside it (none when empty), the program
  // started on it, the first record read and the Fields window open.
  std::unique_ptr<TmuxSession> StartWithFields(const std::string& layout) {
    const std::string demo = dir_ + "/demo.dat";
    if (std::system((std::string(MOLDAR_MAKE_DEMO) + " " + demo + " > /dev/null").c_str()) != 0) return nullptr;
    if (!layout.empty()) std::ofstream(dir_ + "/demo.layout") << layout;
    auto s = std::make_unique<TmuxSession>(std::string(MOLDAR_BINARY) + " " + demo, 80, 25,
                                           std::vector<std::string>{"MOLDAR_SETUP=" + dir_ + "/MOLDAR.CFG"});
    if (!s->WaitFor("File open successful.")) return nullptr;
    s->Send("Enter");
    if (!s->WaitFor("Open...  Ctrl-O")) return nullptr;
    s->Send("Escape");
    if (!s->WaitForGone("Open...  Ctrl-O")) return nullptr;
    s->Send("Escape");
    s->Send("C-Home");
    s->Send("M-v");
    if (!s->WaitFor("Fields")) return nullptr;
    s->Send("f");
    if (!s->WaitFor(" Fields: demo.dat ")) return nullptr;
    return s;
  }

  // Enter on the focused field, then the new value in place of the old.
  void Edit(TmuxSession& s, const std::string& value) {
    s.Send("Enter");
    ASSERT_TRUE(s.WaitFor(" Field ")) << s.Screen();
    s.Send("End");
    for (int i = 0; i < 40; ++i) s.Send("BSpace");
    s.Type(value);
    s.Send("Enter");
    ASSERT_TRUE(s.WaitForGone(" Field ")) << s.Screen();
  }

  std::string dir_;
};

TEST_F(FieldsWindowTest, ShowsEveryFieldAndFollowsTheReads) {
  auto s = StartWithFields("");
  ASSERT_TRUE(s) << "the demo file did not open";
  EXPECT_TRUE(s->WaitFor("key1         integer  1001")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key2         string   Parker")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key4         date     1950-09-12")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key5         money    -659.96")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("_bytes_21    bytes    ")) << s->Screen();
  s->Send("C-n");
  EXPECT_TRUE(s->WaitFor("key1         integer  1002")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key2         string   Reed")) << s->Screen();
}

TEST_F(FieldsWindowTest, ATypedValueChangesTheBytesAndABadOneChangesNothing) {
  auto s = StartWithFields("id 1 4 integer\nlast 5 16 string\nfirst 21 12 string\nborn 90 4 date\n");
  ASSERT_TRUE(s) << "the demo file did not open";
  ASSERT_TRUE(s->WaitFor("id           integer  1001")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("first        string   Wendy")) << s->Screen();

  Edit(*s, "1072");
  EXPECT_TRUE(s->WaitFor("id           integer  1072")) << s->Screen();
  // The data buffer holds the integer's bytes.
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer: demo.dat")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("30040000")) << s->Screen();
  s->Send("M-3");  // back to the Fields window (the third on the desktop)
  s->Send("F6");

  // A value the type cannot hold: a message, and the field as it was.
  Edit(*s, "12x");
  ASSERT_TRUE(s->WaitFor("id: not an integer")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("id: not an integer")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("id           integer  1072")) << s->Screen();

  // The id is key data that may not change: the record read again, then a
  // date typed as a date; Update stores it and a new read shows it.
  s->Send("C-Home");
  ASSERT_TRUE(s->WaitFor("id           integer  1001")) << s->Screen();
  for (int i = 0; i < 4; ++i) s->Send("Down");  // past last, first and the bytes between
  Edit(*s, "2001-02-03");
  EXPECT_TRUE(s->WaitFor("born         date     2001-02-03")) << s->Screen();
  s->Send("C-u");
  ASSERT_TRUE(s->WaitFor("Record has been updated.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Record has been updated.")) << s->Screen();
  s->Send("C-n");
  ASSERT_TRUE(s->WaitFor("id           integer  1002")) << s->Screen();
  s->Send("C-p");
  EXPECT_TRUE(s->WaitFor("id           integer  1001")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("born         date     2001-02-03")) << s->Screen();
}

TEST_F(FieldsWindowTest, TypedKeyValuesFillTheKeyBufferForGetEqual) {
  auto s = StartWithFields("");
  ASSERT_TRUE(s) << "the demo file did not open";
  ASSERT_TRUE(s->WaitFor("key1         integer  1001")) << s->Screen();
  s->Send("M-i");
  ASSERT_TRUE(s->WaitFor("Typed Key...")) << s->Screen();
  s->Send("t");
  ASSERT_TRUE(s->WaitFor(" Key 1 Values ")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("Segment 1 integer 4")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("1001")) << s->Screen();
  s->Send("End");
  for (int i = 0; i < 8; ++i) s->Send("BSpace");
  s->Type("1150");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone(" Key 1 Values ")) << s->Screen();
  s->Send("C-e");
  EXPECT_TRUE(s->WaitFor("key1         integer  1150")) << s->Screen();

  // A value the segment cannot hold: a message, and the key buffer as it was.
  s->Send("M-i");
  ASSERT_TRUE(s->WaitFor("Typed Key...")) << s->Screen();
  s->Send("t");
  ASSERT_TRUE(s->WaitFor(" Key 1 Values ")) << s->Screen();
  s->Send("End");
  for (int i = 0; i < 8; ++i) s->Send("BSpace");
  s->Type("99999999999");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("Segment 1 (integer): out of the")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("range of a 4-byte integer")) << s->Screen();
  s->Send("Enter");
  s->Send("C-n");
  EXPECT_TRUE(s->WaitFor("key1         integer  1151")) << s->Screen();
}

// The rows of the data buffer window's hex pane that hold `hex`.
bool HexShown(const TmuxSession& s, const std::string& hex) { return s.Screen().find(hex) != std::string::npos; }

TEST_F(FieldsWindowTest, UndoTakesBackTheEditsSinceTheLastReadAndTheTitleMarksThem) {
  auto s = StartWithFields("");
  ASSERT_TRUE(s) << "the demo file did not open";
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor(" Data Buffer: demo.dat ")) << s->Screen();
  ASSERT_TRUE(s->WaitFor("E9030000")) << s->Screen();  // 1001
  EXPECT_FALSE(HexShown(*s, "* Data Buffer"));
  s->Type("41");
  ASSERT_TRUE(s->WaitFor("* Data Buffer: demo.dat")) << s->Screen();
  ASSERT_TRUE(s->WaitFor("41030000")) << s->Screen();
  s->Type("42");
  ASSERT_TRUE(s->WaitFor("41420000")) << s->Screen();
  // The Fields window follows the edits and the undos.
  EXPECT_TRUE(s->WaitFor("key1         integer  16961")) << s->Screen();
  // One digit typed is one change: back through every one of them.
  for (const char* before : {"41430000", "41030000", "49030000"}) {
    s->Send("C-z");
    ASSERT_TRUE(s->WaitFor(before)) << s->Screen();
    EXPECT_TRUE(s->WaitFor("* Data Buffer: demo.dat")) << s->Screen();
  }
  s->Send("C-z");
  ASSERT_TRUE(s->WaitFor("E9030000")) << s->Screen();
  EXPECT_TRUE(s->WaitForGone("* Data Buffer")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key1         integer  1001")) << s->Screen();
  s->Send("C-z");  // nothing more to take back
  EXPECT_TRUE(s->WaitFor("E9030000")) << s->Screen();

  // A read forgets the edits: nothing to undo, no mark.
  s->Type("FF");
  ASSERT_TRUE(s->WaitFor("* Data Buffer: demo.dat")) << s->Screen();
  s->Send("C-n");
  ASSERT_TRUE(s->WaitFor("EA030000")) << s->Screen();  // 1002
  EXPECT_TRUE(s->WaitForGone("* Data Buffer")) << s->Screen();
  s->Send("C-z");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(HexShown(*s, "EA030000")) << s->Screen();
}

}  // namespace
}  // namespace moldar::e2e
