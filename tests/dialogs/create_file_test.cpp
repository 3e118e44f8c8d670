// The Create command: its pages, the walk between them, and files created
// through the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/create_file_command.h"
#include "dialogs/create_file_data.h"
#include "dialogs/key_segment_dialog.h"
#include "platform/sys/path.h"
#include "platform/ui/desktop.h"
#include "platform/ui/radio_buttons.h"
#include "record/error_policy.h"
#include "record/file_layout.h"
#include "record/keyed_file.h"
#include "record_manager.h"

namespace moldar::dialogs {
namespace {

using testing::DialogApp;
using testing::ScratchDirectory;
using testing::ScriptedTerminal;

// Stands in for the error prompt: each status is kept for the test, and the answer is to give up,
// so no unscripted question comes up.
class RecordingPolicy : public record::ErrorPolicy {
 public:
  RecordingPolicy() { SetRetryDelay(0); }
  std::vector<int16_t> reported;
  uint8_t Report(int16_t status, uint8_t, std::string_view) override {
    reported.push_back(status);
    return record::kPromptGiveUp;
  }
};

TEST(CreateFileFlags, FromTheFilePage) {
  auto page = [](uint16_t boxes, int32_t preallocation, uint16_t free_space) {
    CreateFileData d;
    d.file_flag_set = boxes;
    d.preallocation = preallocation;
    d.free_space_index = free_space;
    return d;
  };
  // The four boxes give 0x01, 0x02, 0x08 and 0x10. The gap at 0x04 belongs to preallocation, set
  // for a count other than 0, and the free space index goes into the top two bits. For the last
  // case, 0x1B from the boxes, 0x04 and 0xC0 add up to 0xDF.
  struct Case {
    CreateFileData data;
    uint16_t flags;
  } cases[] = {
      {page(0, 0, 0), 0x00},    {page(0x01, 0, 0), 0x01},    {page(0x02, 0, 0), 0x02}, {page(0x04, 0, 0), 0x08},
      {page(0x08, 0, 0), 0x10}, {page(0, 3, 0), 0x04},       {page(0, 0, 1), 0x40},    {page(0, 0, 2), 0x80},
      {page(0, 0, 3), 0xC0},    {page(0x0F, 1000, 3), 0xDF},
  };
  for (const Case& c : cases) EXPECT_EQ(FileFlagsFor(c.data), c.flags);
  // The two ends of the list; they fit steps of 512, as 512 * (7 + 1) is 4096.
  EXPECT_EQ(PageSizeFor(0), 512);
  EXPECT_EQ(PageSizeFor(7), 4096);
}

TEST(CreateFileFlags, KeyFlagsAndTypeCodes) {
  // 0x0100 is set even with no box pressed, so it is part of each expected value below.
  EXPECT_EQ(KeyFlagsFor(0), 0x0100);
  const uint16_t flags[] = {0x0001, 0x0002, 0x0008, 0x0010, 0x0020, 0x0040, 0x0200};
  for (int bit = 0; bit < 7; ++bit) EXPECT_EQ(KeyFlagsFor(static_cast<uint16_t>(1 << bit)), 0x0100 | flags[bit]) << bit;
  // All seven boxes give 0x027B, and with 0x0100 that is 0x037B; bit 0x0004 has no box.
  EXPECT_EQ(KeyFlagsFor(0x7F), 0x037B);
  // Index and code agree up to 11; then the codes 12 and 13 are skipped, so index 12 gives 14 and
  // index 13 gives 15.
  const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};
  for (uint16_t i = 0; i < 14; ++i) EXPECT_EQ(KeyTypeCodeFor(i), codes[i]) << i;
}

// Counts the cmFileCreated broadcasts that reach the program.
class CreateWatchingApp : public DialogApp {
 public:
  using DialogApp::DialogApp;
  // The event is only observed: it goes on to the base class whether it was counted or not.
  void HandleEvent(ui::Event& event) override {
    if (event.what == ui::EventKind::kBroadcast && event.message.command == cmFileCreated) {
      ++created_broadcasts;
      created_info = event.message.info;
    }
    DialogApp::HandleEvent(event);
  }
  int created_broadcasts = 0;
  // Kept as a bare pointer and only compared with the address of the test's file, never followed.
  void* created_info = nullptr;
};

// The helpers below queue keystrokes for one page each and must be called in the order the pages
// appear. Run comes last, as only the command plays the script.
class CreateCommandTest : public ::testing::Test {
 protected:
  CreateCommandTest() : app_(t_) { dir_ = ScratchDirectory(); }

  CreateFileSession Run() {
    CreateFileSession s = CreateFileCommand(app_, file_, policy_);
    // Steps left over mean the command returned early, which would make the checks on the session
    // misleading.
    EXPECT_TRUE(t_.ScriptDone()) << "the command ended before the script did";
    return s;
  }
  // On the file page: the name and the record size.
  void FilePage(const std::string& name, const std::string& record_size) {
    t_.ExpectScreen("Create File");
    t_.Type(name);
    t_.Alt(U'a');                // "Pre~A~llocate"
    t_.Key(text::kKeyShiftTab);  // back to the record size
    t_.Type(record_size);
  }
  // On a key page: position and length.
  void Segment(const std::string& position, const std::string& length) {
    // The focus ends on the key length, so what follows has to move by a shortcut or press a
    // button.
    t_.Alt(U's');
    t_.Type(position);
    t_.Alt(U'l');
    t_.Type(length);
  }
  // Presses the n-th attribute (0-based).
  void Attribute(int n) {
    t_.Alt(U'a');
    // The steps count from the first attribute, so the list must not have been moved through
    // before on that page. n is also the bit number that KeyFlagsFor takes: 3 is Segmented,
    // 0x0010.
    for (int i = 0; i < n; ++i) t_.Key(text::kKeyDown);
    t_.Key(text::kKeySpace);
  }
  // Leaves a key page whose position and length are still 0: both are
  // reported, then accepted.
  void LeaveFreshPage(char32_t button) {
    // 0 stands for Enter, the page's default button, Next Key; another value is the shortcut
    // letter of the button to press.
    if (button == 0)
      t_.Enter();
    else
      t_.Alt(button);
    t_.ExpectScreen("Position must be from 1 to 4096.");
    t_.Enter();
    t_.ExpectScreen("Key Length must be from 1 to 4096.");
    t_.Enter();
  }

  ScriptedTerminal t_;
  CreateWatchingApp app_;
  RecordingPolicy policy_;
  record::KeyedFile file_;
  std::string dir_;
};

// The tag byte (position 21) of every record along key k.
std::string Order(const std::string& path, int16_t key, record::ErrorPolicy& policy) {
  record::KeyedFile f(path, &policy);
  f.Open(RM_MODE_READ_ONLY, "");
  EXPECT_EQ(f.Status(), 0);
  // The key number decides the order of the walk; the tags then spell that order as a string.
  f.SetKeyNumber(key);
  std::string out;
  for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0))
    out += static_cast<char>(f.DataBuffer()[20]);
  f.Close();
  return out;
}

TEST_F(CreateCommandTest, ThreeKeysSegmentedDescendingAndDuplicateSortAsDefined) {
  const std::string path = dir_ + "/people.dat";
  FilePage(path, "40");
  t_.Alt(U'k');  // Define Keys
  t_.ExpectScreen("Key Segment #1");
  // Segmented joins this segment to the next, so the four pages define three keys: 1 with 2, then
  // 3, then 4.
  Attribute(3);  // Segmented
  Segment("1", "4");
  t_.Enter();  // Next Key
  t_.ExpectScreen("Key Segment #2");
  Segment("5", "4");
  t_.Enter();
  t_.ExpectScreen("Key Segment #3");
  // The focus starts on the key types, so one step down from the first choice selects type code 1.
  t_.Key(text::kKeyDown);  // Integer
  Attribute(5);            // Descending
  Segment("9", "4");
  t_.Enter();
  t_.ExpectScreen("Key Segment #4");
  Attribute(0);  // Duplicate
  Segment("13", "8");
  t_.Alt(U'k');  // OK: back to the segment before, not to the file page
  t_.ExpectScreen("Key Segment #3");
  t_.Alt(U'p');
  t_.ExpectScreen("Key Segment #2");
  t_.Alt(U'p');
  t_.ExpectScreen("Key Segment #1");
  t_.Alt(U'p');
  t_.ExpectScreen("Create File");
  // Coming back to the file page must not lose the name. Only its last 20 characters are looked
  // for, as the input line need not show a long path whole.
  t_.Then([&] { EXPECT_NE(t_.ScreenText().find(path.substr(path.size() - 20)), std::string::npos); });
  t_.Enter();  // Create
  t_.ExpectScreen("File creation successful.");
  t_.Enter();
  const CreateFileSession s = Run();
  ASSERT_TRUE(s.created);
  // The highest page reached counts, not the page the user left from: the walk back to page 1
  // keeps all four segments.
  EXPECT_EQ(s.highest_page, 4);
  EXPECT_TRUE(policy_.reported.empty());
  // The program hears of the new file (its answer, the no-file state, is
  // the application's) and the file is left closed.
  EXPECT_EQ(app_.created_broadcasts, 1);
  EXPECT_EQ(app_.created_info, &file_);
  EXPECT_FALSE(file_.IsOpen());

  record::KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  record::FileSpecBuffer file_spec{};
  f.Stat(file_spec);
  ASSERT_EQ(f.Status(), 0);
  const record::FileSpecHeader header = record::ReadFileSpecHeader(file_spec);
  EXPECT_EQ(header.record_length, 40);
  EXPECT_EQ(header.page_size, 512);
  EXPECT_EQ(header.number_of_keys, 3);
  // Flags are 0x0100 plus the pressed attribute: 0x0010 Segmented, 0x0040 Descending, 0x0001
  // Duplicate. Only the third segment has a type other than 0.
  struct Seg {
    uint16_t position, length, flags;
    uint8_t type;
  } expected[] = {{1, 4, 0x0110, 0}, {5, 4, 0x0100, 0}, {9, 4, 0x0140, 1}, {13, 8, 0x0101, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const record::KeySegmentSpec seg = record::ReadKeySegmentSpec(file_spec, i);
    EXPECT_EQ(seg.position, expected[i].position) << i;
    EXPECT_EQ(seg.length, expected[i].length) << i;
    // The mask keeps the bits the dialog can set, and 0x0004 with them; bits outside it are not
    // compared.
    EXPECT_EQ(seg.flags & 0x037F, expected[i].flags) << i;
    EXPECT_EQ(seg.type, expected[i].type) << i;
  }

  // Key 0 "aaaa"+"bbbb" style, key 1 an integer, key 2 with duplicates.
  struct Rec {
    const char* k0;
    int32_t k1;
    const char* k2;
    char tag;
  } recs[] = {{"aaaazzzz", 5, "dup     ", 'A'}, {"aaaabbbb", 7, "dup     ", 'B'}, {"ccccaaaa", -1, "alone   ", 'C'}};
  for (const Rec& r : recs) {
    // Blanks give the bytes after the tag a known value. The offsets 0, 8, 12 and 20 below are the
    // key positions 1, 9 and 13 and the tag's position 21, less one.
    std::memset(f.DataBuffer(), ' ', 40);
    std::memcpy(f.DataBuffer(), r.k0, 8);
    std::memcpy(f.DataBuffer() + 8, &r.k1, 4);
    std::memcpy(f.DataBuffer() + 12, r.k2, 8);
    f.DataBuffer()[20] = static_cast<uint8_t>(r.tag);
    f.SetDataLength(40);
    f.Insert();
    ASSERT_EQ(f.Status(), 0);
  }
  f.Close();
  // Each Order walk runs until the key has no more records; with 9 off the list that end is not
  // treated as an error.
  policy_.RemoveErrorStatuses({9});
  // A and B share "aaaa", so the second segment must decide: "bbbb" puts B before A.
  EXPECT_EQ(Order(path, 0, policy_), "BAC");
  EXPECT_EQ(Order(path, 1, policy_), "BAC");  // 7, 5, -1: descending
  // "alone" sorts before "dup", and A was inserted before B.
  EXPECT_EQ(Order(path, 2, policy_), "CAB");  // duplicates in insertion order
}

TEST_F(CreateCommandTest, HighestPageReachedDecidesTheSegmentsAndARefusalReturnsToTheFilePage) {
  const std::string path = dir_ + "/zeros.dat";
  FilePage(path, "10");
  t_.Alt(U'k');
  LeaveFreshPage(0);  // Next: segment 2
  LeaveFreshPage(0);  // segment 3
  t_.ExpectScreen("Key Segment #3");
  // The values are still 0 on the way back, so both messages come up again on each page.
  LeaveFreshPage(U'p');
  LeaveFreshPage(U'p');
  LeaveFreshPage(U'p');
  t_.ExpectScreen("Create File");
  t_.Enter();  // three segments of zeros: the record manager refuses
  t_.ExpectScreen("Create File");
  t_.Esc();
  const CreateFileSession s = Run();
  EXPECT_EQ(s.highest_page, 3);
  EXPECT_FALSE(s.created);
  // The refusal comes from the record manager, so it goes through the policy, once; the file page
  // then stays open for another try.
  EXPECT_EQ(policy_.reported.size(), 1u);
  EXPECT_EQ(app_.created_broadcasts, 0);
  EXPECT_FALSE(sys::Exists(path));
  // Accepting a message does not alter the values: the segments are still as they started.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.segments[i], KeySegmentData{}) << i;
}

TEST_F(CreateCommandTest, CancelOnAKeyPageClearsItAndCreateThenRefusesTheKeys) {
  const std::string path = dir_ + "/cancelled.dat";
  FilePage(path, "10");
  t_.Alt(U'k');
  Segment("7", "2");
  t_.Enter();
  t_.ExpectScreen("Key Segment #2");
  Segment("9", "1");
  // Cancel resets the page it is pressed on and sets the highest page to 0. Segment 1 keeps its 7
  // and 2, but no longer counts as part of a definition.
  t_.Alt(U'c');  // Cancel: back to the file page
  t_.ExpectScreen("Create File");
  t_.Enter();
  // With the definition invalid, Create shows this message and no file comes into being.
  t_.ExpectScreen("Invalid key definition.");
  t_.Enter();
  const CreateFileSession s = Run();
  EXPECT_FALSE(s.created);
  EXPECT_FALSE(s.keys_valid);
  EXPECT_EQ(s.highest_page, 0);
  EXPECT_EQ(s.segments[0].position, 7);
  EXPECT_EQ(s.segments[0].key_length, 2);
  EXPECT_EQ(s.segments[1], KeySegmentData{});
  EXPECT_FALSE(sys::Exists(path));
}

TEST_F(CreateCommandTest, PagesKeepTheirValuesAndCreateWithAValidPageAfterCancel) {
  const std::string path = dir_ + "/again.dat";
  FilePage(path, "10");
  t_.Alt(U'k');
  Segment("3", "5");
  t_.Enter();
  t_.Alt(U'c');  // cancels segment 2; segment 1 keeps its values
  t_.ExpectScreen("Create File");
  t_.Then([&] { EXPECT_NE(t_.RowWith("Record Size").find("10"), std::string::npos) << t_.ScreenText(); });
  t_.Alt(U'k');
  t_.Then([&] {
    // The blanks around the digit keep a number such as 13 from matching.
    EXPECT_NE(t_.RowWith("Position").find(" 3 "), std::string::npos) << t_.ScreenText();
    EXPECT_NE(t_.RowWith("Key Length").find(" 5 "), std::string::npos) << t_.ScreenText();
  });
  // This is the difference from the test before: leaving page 1 by OK makes the keys valid again
  // and the highest page 1, so Create goes through.
  t_.Alt(U'k');  // OK: counts as leaving the page with a valid definition
  t_.Enter();    // Create with segment 1
  t_.ExpectScreen("File creation successful.");
  t_.Enter();
  const CreateFileSession s = Run();
  EXPECT_TRUE(s.created);
  EXPECT_EQ(s.highest_page, 1);
  EXPECT_TRUE(sys::Exists(path));
}

TEST_F(CreateCommandTest, NextKeyOnTheLastSegmentStaysThere) {
  FilePage(dir_ + "/many.dat", "10");
  t_.Alt(U'k');
  // The 24th round also reports both fields and accepts them, but there is no further page to
  // open.
  for (int n = 1; n <= 24; ++n) {
    t_.ExpectScreen("Key Segment #" + std::to_string(n));
    LeaveFreshPage(0);
  }
  t_.Then([&] {
    EXPECT_NE(t_.ScreenText().find("Key Segment #24"), std::string::npos);
    // Finding #24 alone would not show that the page stayed, so the absence of #25 is checked as
    // well.
    EXPECT_EQ(t_.ScreenText().find("Key Segment #25"), std::string::npos);
  });
  t_.Alt(U'c');
  t_.Esc();
  const CreateFileSession s = Run();
  EXPECT_FALSE(s.created);
}

TEST_F(CreateCommandTest, RangeChecksOfTheNumberLines) {
  // 0 is just below the smallest record size. After the message the page is still open on that
  // line, so 20 can be typed straight away.
  FilePage(dir_ + "/range.dat", "0");
  t_.Enter();
  t_.ExpectScreen("Record Size must be from 1 to 4096.");
  t_.Enter();
  t_.Type("20");
  t_.Alt(U'a');
  t_.Type("1001");
  t_.Enter();
  t_.ExpectScreen("PreAllocate must be from 0 to 1000.");
  t_.Enter();
  t_.Alt(U'k');  // Define Keys does not check the file page
  Segment("1", "4");
  t_.Alt(U'v');
  t_.Type("300");
  // A wrong null value holds the user on the page until it is corrected, unlike a wrong position,
  // which is only reported.
  t_.Enter();
  t_.ExpectScreen("Null Value must be from 0 to 255.");
  t_.Enter();
  t_.ExpectScreen("Key Segment #1");
  t_.Type("32");
  // A position beyond 4096 is reported and accepted.
  t_.Alt(U's');
  t_.Type("5000");
  t_.Alt(U'p');
  t_.ExpectScreen("Position must be from 1 to 4096.");
  t_.Enter();
  t_.ExpectScreen("Create File");
  t_.Esc();
  const CreateFileSession s = Run();
  EXPECT_EQ(s.file.record_size, 20);
  // The refused 1001 was shown as 0 when the file page came back.
  EXPECT_EQ(s.file.preallocation, 0);
  // 32 is the value typed after the refusal of 300, while the position keeps 5000 despite its
  // message.
  EXPECT_EQ(s.segments[0].null_value, 32);
  EXPECT_EQ(s.segments[0].position, 5000);
  EXPECT_FALSE(s.created);
}

TEST_F(CreateCommandTest, FileParametersReachTheEngine) {
  const std::string path = dir_ + "/params.dat";
  FilePage(path, "100");
  t_.Alt(U'p');  // page size
  t_.Key(text::kKeyDown);
  t_.Key(text::kKeyDown);
  // Three steps down from 512 lead over 1024 and 1536 to 2048.
  t_.Key(text::kKeyDown);  // 2048
  t_.Alt(U's');            // free space
  t_.Key(text::kKeyDown);
  t_.Key(text::kKeyDown);
  t_.Key(text::kKeyDown);  // 30 %
  t_.Alt(U'k');
  Attribute(1);  // Modifiable
  Segment("1", "10");
  // Going back from the page leaves a valid definition of one segment, so the Enter that follows
  // creates the file.
  t_.Alt(U'p');
  t_.Enter();
  t_.ExpectScreen("File creation successful.");
  t_.Enter();
  ASSERT_TRUE(Run().created);
  record::KeyedFile f(path, &policy_);
  f.Open(RM_MODE_READ_ONLY, "");
  ASSERT_EQ(f.Status(), 0);
  record::FileSpecBuffer file_spec{};
  f.Stat(file_spec);
  const record::FileSpecHeader header = record::ReadFileSpecHeader(file_spec);
  EXPECT_EQ(header.page_size, 2048);
  EXPECT_EQ(header.record_length, 100);
  // Free space index 3 is stored in the two top bits, 0xC0; the mask leaves the other file flags
  // out of the check.
  EXPECT_EQ(header.file_flags & 0xC0, 0xC0);
  EXPECT_EQ(record::ReadKeySegmentSpec(file_spec, 0).flags & 0x0002, 0x0002);
  f.Close();
}

TEST(KeySegmentDialogLayout, PlacedAtColumn11WithItsNumberInTheTitle) {
  ScriptedTerminal t;
  DialogApp app(t);
  // The desktop takes ownership and returns a plain pointer, valid only while the dialog exists.
  auto* d = app.GetDesktop()->Insert(std::make_unique<KeySegmentDialog>(7));
  EXPECT_EQ(d->Title(), "Key Segment #7");
  EXPECT_EQ(d->GetBounds(), ui::Rect(11, 0, 68, 20));
  // The key types have the focus on a new page, which the scripts above rely on when they press
  // Down first.
  EXPECT_TRUE(d->KeyTypeButtons()->GetState(ui::StateFlag::kSelected));
  // Remove hands ownership back; `done` is declared after `app`, so the dialog is destroyed while
  // the application still exists.
  std::unique_ptr<ui::View> done = app.GetDesktop()->Remove(d);
}

}  // namespace
}  // namespace moldar::dialogs
