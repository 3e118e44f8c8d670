// The Fields window in the real program: every field of the data buffer
// under its name, following the reads, and edited by typing a value in the
// field's own type.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/program_session.h"
#include "support/scratch_directory.h"

namespace moldar::e2e {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

class FieldsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = ScratchDirectory("e2e-");
  }

  // The demo file with `layout` beside it (none when empty), the program
  // started on it, the first record read and the Fields window open.
  std::unique_ptr<TmuxSession> StartWithFields(const std::string& layout) {
    if (!MakeDemoFile(dir_ + "/demo.dat")) return nullptr;
    if (!layout.empty()) WriteFileText(dir_ + "/demo.layout", layout);
    auto s = StartOnFile(dir_, "demo.dat");
    if (!s || !OpenFieldsWindow(*s) || !s->WaitFor(" Fields: demo.dat ")) return nullptr;
    return s;
  }

  // The first record read and View > Fields chosen.
  static bool OpenFieldsWindow(TmuxSession& s) {
    s.Send("C-Home");
    s.Send("M-v");
    if (!s.WaitFor("Fields")) return false;
    s.Send("f");
    return true;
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

  // Ctrl-W saves the layout shown beside the file, where export finds it.
  s->Send("C-w");
  ASSERT_TRUE(s->WaitFor("Layout saved to")) << s->Screen();
  s->Send("Enter");
  const std::string layout = ReadFileText(dir_ + "/demo.layout");
  EXPECT_NE(layout.find("key1 1 4 integer\n"), std::string::npos) << layout;
  EXPECT_NE(layout.find("key5 94 6 money\n"), std::string::npos) << layout;
  const std::string command =
      std::string(MOLDAR_BINARY) + " export " + dir_ + "/demo.dat --format jsonl > " + dir_ + "/out.jsonl";
  ASSERT_EQ(RunShell(command).exit_code, 0);
  std::ifstream exported(dir_ + "/out.jsonl");
  std::string first;
  std::getline(exported, first);
  EXPECT_EQ(first.rfind("{\"key1\":1001,\"key2\":\"Parker\"", 0), 0u) << first;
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

TEST_F(FieldsWindowTest, FindBytesAndGoToOffsetMoveTheBufferCursor) {
  auto s = StartWithFields("");
  ASSERT_TRUE(s) << "the demo file did not open";
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor(" Data Buffer: demo.dat ")) << s->Screen();
  s->Send("C-f");
  ASSERT_TRUE(s->WaitFor(" Find Bytes ")) << s->Screen();
  s->Type("\"Clinton");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone(" Find Bytes ")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("Pos : 57")) << s->Screen();  // the city begins at byte 57
  s->Send("C-f");
  ASSERT_TRUE(s->WaitFor(" Find Bytes ")) << s->Screen();
  s->Send("End");
  for (int i = 0; i < 12; ++i) s->Send("BSpace");
  s->Type("FF FF FF");
  s->Send("Enter");
  EXPECT_TRUE(s->WaitFor("Not found.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Not found.")) << s->Screen();
  s->Send("C-t");
  ASSERT_TRUE(s->WaitFor(" Go to Offset ")) << s->Screen();
  s->Type("$5A");
  s->Send("Enter");
  EXPECT_TRUE(s->WaitFor("Pos : 90")) << s->Screen();
  s->Send("C-t");
  ASSERT_TRUE(s->WaitFor(" Go to Offset ")) << s->Screen();
  s->Type("101");
  s->Send("Enter");
  EXPECT_TRUE(s->WaitFor("An offset is a number from 1 to 100")) << s->Screen();
}

// Opens View > Search and fills it: field, condition (0 equals, 1 contains,
// 2 range), value, to, order (0 key path, 1 physical).
void Search(TmuxSession& s, const std::string& field, int condition, const std::string& value, const std::string& to,
            int order) {
  s.Send("M-v");
  ASSERT_TRUE(s.WaitFor("Search...")) << s.Screen();
  s.Send("h");
  ASSERT_TRUE(s.WaitFor(" Search ")) << s.Screen();
  auto replace = [&](const std::string& text) {
    s.Send("End");
    for (int i = 0; i < 20; ++i) s.Send("BSpace");
    if (!text.empty()) s.Type(text);
  };
  replace(field);
  s.Send("Tab");
  s.Send(std::string(1, "ecr"[condition]));  // the buttons' hot letters
  s.Send("Tab");
  replace(value);
  s.Send("Tab");
  replace(to);
  s.Send("Tab");
  s.Send(std::string(1, "kp"[order]));
  s.Send("Enter");
}

TEST_F(FieldsWindowTest, SearchFindsTheNextRecordWhoseFieldMatches) {
  auto s = StartWithFields("");
  ASSERT_TRUE(s) << "the demo file did not open";
  ASSERT_TRUE(s->WaitFor("key1         integer  1001")) << s->Screen();
  Search(*s, "key2", 0, "Reed", "", 0);
  EXPECT_TRUE(s->WaitFor("key2         string   Reed")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key1         integer  1002")) << s->Screen();
  // A range along the key path, then a text contained, in physical order.
  Search(*s, "key1", 2, "1250", "1260", 0);
  EXPECT_TRUE(s->WaitFor("key1         integer  1250")) << s->Screen();
  Search(*s, "key3_1", 1, "ton", "", 1);
  EXPECT_TRUE(s->WaitFor("ton ")) << s->Screen();
  EXPECT_FALSE(s->Screen().find("key1         integer  1250") != std::string::npos) << s->Screen();
  // Nothing matches: a message, and the record it started from.
  Search(*s, "key2", 0, "Nobody", "", 0);
  EXPECT_TRUE(s->WaitFor("No record found")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("No record found")) << s->Screen();
  // A value the field's type cannot hold.
  Search(*s, "key1", 0, "x", "", 0);
  EXPECT_TRUE(s->WaitFor("key1: not an integer")) << s->Screen();
}

TEST_F(FieldsWindowTest, EscStopsALongSearchAndTheStartingRecordIsReadAgain) {
  // A large file, loaded by the batch command: 600,000 records of 16 bytes.
  {
    std::ofstream seq(dir_ + "/big.seq", std::ios::binary);
    std::string r(16, ' ');
    for (uint32_t id = 1; id <= 600000; ++id) {
      std::memcpy(r.data(), &id, 4);
      seq << "16," << r << "\r\n";
    }
    seq << '\x1A';
  }
  std::ofstream(dir_ + "/big.desc") << "record-length 16\npage-size 4096\nkey 1 4 integer\n";
  ASSERT_EQ(RunProgram({MOLDAR_BINARY, "create", dir_ + "/big.dat", dir_ + "/big.desc"}).exit_code, 0);
  ASSERT_EQ(RunProgram({MOLDAR_BINARY, "load", dir_ + "/big.dat", dir_ + "/big.seq", "--quiet"}).exit_code, 0);
  auto s = StartOnFile(dir_, "big.dat");
  ASSERT_TRUE(s) << "the big file did not open";
  ASSERT_TRUE(OpenFieldsWindow(*s)) << s->Screen();
  ASSERT_TRUE(s->WaitFor("key1         integer  1 ")) << s->Screen();
  // Text no record holds: the search would read every record.
  Search(*s, "_bytes_5", 1, "ff", "", 0);
  ASSERT_TRUE(s->WaitFor("Searching: ")) << s->Screen();
  s->Send("Escape");
  ASSERT_TRUE(s->WaitFor("Search stopped after ")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Search stopped after ")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("key1         integer  1 ")) << s->Screen();
}

}  // namespace
}  // namespace moldar::e2e
