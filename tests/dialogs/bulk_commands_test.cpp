// Recover, Load, Save and Clone as the user runs them: the file dialogs,
// the progress window and the messages, on real engine files.
#include "dialogs/bulk_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "dialogs/text_grid_window.h"
#include "platform/ui/desktop.h"
#include "record/error_policy.h"
#include "record/file_layout.h"
#include "record/keyed_file.h"
#include "record_manager.h"

namespace moldar::dialogs {
namespace {

using namespace std::string_literals;
using testing::DialogApp;
using testing::ReadFileContents;
using testing::ScratchDirectory;
using testing::ScriptedTerminal;
using testing::WriteFileContents;

// Keeps what the user would have been shown and lets the test look at the
// screen at every record-manager call.
class WatchingPolicy : public record::ErrorPolicy {
 public:
  // Without a delay, repeated attempts cost the tests no waiting time.
  WatchingPolicy() { SetRetryDelay(0); }
  std::vector<int16_t> reported;
  std::function<void()> on_call;
  // The callback runs first, so the screen is sampled while the command is still at work; the
  // decision itself stays with the base class.
  bool ShouldRetry(int16_t status, uint8_t operation, std::string_view name) override {
    if (on_call) on_call();
    return ErrorPolicy::ShouldRetry(status, operation, name);
  }
  // Answers in place of the user: the status is kept for the test to compare, and giving up lets
  // the command go on to its own failure handling.
  uint8_t Report(int16_t status, uint8_t, std::string_view) override {
    reported.push_back(status);
    return record::kPromptGiveUp;
  }
};

// Each test queues its keystrokes and expected screens first, then runs the command, which plays
// them. Progress is sampled from two places, the policy's callback and ExpectMessage, and both add
// to counts_ and titles_.
class BulkCommandsTest : public ::testing::Test {
 protected:
  BulkCommandsTest() : app_(t_) {
    dir_ = ScratchDirectory();
    // Status 9 starts on the error list so that Finish can check it is there again after a
    // command.
    policy_.AddErrorStatuses({9});
    policy_.on_call = [this] { SampleProgress(); };
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A file of `length`-byte records keyed by a 4-byte integer at 1.
  void Create(const std::string& path, uint16_t length, uint16_t flags = 0) {
    record::KeyedFile f(path, &policy_);
    // The key covers the four bytes that Record() writes first. Duplicates are allowed, so equal
    // keys would not make an insert fail.
    f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES, RM_TYPE_INTEGER, 0);
    // The page size of 1024 has to agree with the one the damage test gives to DamageDataPage.
    f.Create(flags, length, 1024, 0, 0);
    ASSERT_EQ(f.Status(), 0);
  }
  // The key is copied in the machine's own byte order; on a little-endian machine key 1 becomes 01
  // 00 00 00. The record is four bytes longer than `rest`.
  static std::string Record(uint32_t key, std::string rest) {
    std::string r(4, '\0');
    std::memcpy(r.data(), &key, 4);
    return r + rest;
  }
  void Fill(const std::string& path, const std::vector<std::string>& records) {
    record::KeyedFile f(path, &policy_);
    f.Open(RM_MODE_NORMAL, "");
    // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(f.Status(), 0);
    for (const std::string& r : records) {
      std::memcpy(f.DataBuffer(), r.data(), r.size());
      // Both lengths are set again for each record, because the variable-length tests insert
      // records of different sizes through the same buffer.
      f.SetDataLength(static_cast<uint16_t>(r.size()));
      f.SetRecordLength(static_cast<uint16_t>(r.size()));
      f.Insert();
      ASSERT_EQ(f.Status(), 0);
    }
    f.Close();
  }
  std::vector<std::string> Records(const std::string& path) {
    record::KeyedFile f(path, &policy_);
    f.Open(RM_MODE_READ_ONLY, "");
    EXPECT_EQ(f.Status(), 0);
    std::vector<std::string> out;
    // The walk runs until a status other than 0. With 9 off the list, reaching the end is not
    // added to `reported`, which some tests compare afterwards. It is put back before returning
    // because Finish looks for it.
    policy_.RemoveErrorStatuses({9});
    for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0))
      out.emplace_back(reinterpret_cast<const char*>(f.DataBuffer()), f.DataLength());
    policy_.AddErrorStatuses({9});
    f.Close();
    return out;
  }
  std::vector<std::string> Numbered(int n, size_t length) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
      std::string rest = "record " + std::to_string(i);
      // Padding to length - 4 leaves room for the key. For length 40, record 1 is the key, the 8
      // characters "record 1" and 28 dots.
      rest.resize(length - 4, '.');
      out.push_back(Record(static_cast<uint32_t>(i), rest));
    }
    return out;
  }

  // The count the progress window shows now, noted when it changed.
  void SampleProgress() {
    // The progress window is found by its type among the desktop's children; when none is open,
    // nothing is noted.
    for (ui::View* v : app_.GetDesktop()->Children()) {
      auto* w = dynamic_cast<TextGridWindow*>(v);
      if (w == nullptr) continue;
      const std::string row = w->RowText(0);
      const std::string prefix = " Records so far ";
      ASSERT_EQ(row.substr(0, prefix.size()), prefix) << row;
      const int count = std::stoi(row.substr(prefix.size()));
      // Equal neighbours are noted once, so samples 0, 0, 10, 10, 20 leave 0, 10, 20. Titles are
      // added at every sample, repeats included.
      if (counts_.empty() || counts_.back() != count) counts_.push_back(count);
      titles_.push_back(w->Title());
    }
  }

  // The two dialogs of a command: the source (with an owner) and the
  // second file.
  void ChooseFiles(const std::string& source_title, const std::string& source, const std::string& second_title,
                   const std::string& second) {
    // Only queues steps; nothing is typed until the command runs. The owner is left blank in the
    // source dialog.
    t_.ExpectScreen(source_title);
    t_.Type(source);
    t_.Enter();
    t_.ExpectScreen(second_title);
    t_.Type(second);
    t_.Enter();
  }
  // Expects a message, notes the progress shown beside it, dismisses it.
  void ExpectMessage(const std::string& text) {
    t_.ExpectScreen(text);
    // This sample is taken while the message is still up, so it catches a final count that is not
    // a multiple of ten, such as 25.
    t_.Then([this] { SampleProgress(); });
    t_.Enter();
  }
  // Run this after the command: the whole script must be used up, the shared file closed and
  // status 9 back on the error list.
  void Finish() {
    EXPECT_TRUE(t_.ScriptDone()) << "the command did not ask for everything the script gave";
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_TRUE(policy_.ErrorStatuses().Contains(9));
  }

  // Declared before app_, which is constructed on it and so must also be destroyed first.
  ScriptedTerminal t_;
  DialogApp app_;
  std::string dir_;
  WatchingPolicy policy_;
  record::KeyedFile file_;
  std::vector<int> counts_;
  std::vector<std::string> titles_;
};

// Each record is its length in decimal, a comma, the raw bytes and CR LF; a single 0x1A follows
// the last. A six-byte record thus starts with "6,".
std::string SequentialOf(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += std::to_string(r.size()) + "," + r + "\r\n";
  return out + "\x1A";
}

TEST_F(BulkCommandsTest, SaveWritesTheSequentialFileAndCountsInTens) {
  Create(Path("src.dat"), 40);
  const auto records = Numbered(25, 40);
  Fill(Path("src.dat"), records);
  ChooseFiles("Record File to Save", Path("src.dat"), "DOS Output File", Path("out.txt"));
  ExpectMessage("25 records Saved!");
  SaveCommand(app_, file_, policy_);
  Finish();
  EXPECT_EQ(ReadFileContents(Path("out.txt")), SequentialOf(records));
  // 10 and 20 appear during the run; 25 is the final count, seen beside the message.
  EXPECT_EQ(counts_, (std::vector<int>{0, 10, 20, 25}));
  ASSERT_FALSE(titles_.empty());
  EXPECT_EQ(titles_.front(), "Saving File");
  EXPECT_TRUE(policy_.reported.empty());
}

TEST_F(BulkCommandsTest, SaveOfAnEmptyFileIsTheEndMarkAlone) {
  Create(Path("empty.dat"), 10);
  ChooseFiles("Record File to Save", Path("empty.dat"), "DOS Output File", Path("out.txt"));
  ExpectMessage("0 records Saved!");
  SaveCommand(app_, file_, policy_);
  Finish();
  EXPECT_EQ(ReadFileContents(Path("out.txt")), "\x1A");
  EXPECT_EQ(counts_, (std::vector<int>{0}));
}

TEST_F(BulkCommandsTest, SaveThenLoadIntoACloneReproducesEveryRecord) {
  Create(Path("var.dat"), 8, RM_FILE_VARIABLE_LENGTH);
  std::vector<std::string> records;
  // Lengths run from 45 bytes (4 + 4 + 37) to 452 (4 + 4 + 444), so every record is longer than
  // the fixed part of 8.
  for (int i = 1; i <= 12; ++i)
    records.push_back(Record(static_cast<uint32_t>(i), std::string(4 + i * 37, char('a' + i))));
  // The data holds line ends, the end mark, a comma and a zero byte, so it comes back whole only
  // if the loader goes by the length and does not search for separators. The s suffix keeps what
  // follows the zero byte.
  records.push_back(Record(99, "\r\n\x1A,0 \0binary"s + std::string(300, '\xff')));
  Fill(Path("var.dat"), records);

  ChooseFiles("Record File to Save", Path("var.dat"), "DOS Output File", Path("var.txt"));
  ExpectMessage("13 records Saved!");
  SaveCommand(app_, file_, policy_);

  ChooseFiles("File to Clone", Path("var.dat"), "New File", Path("copy.dat"));
  ExpectMessage("File cloned!");
  CloneCommand(app_, file_, policy_);
  // Clone takes over the definition but no records, which makes the copy an empty target for the
  // load.
  EXPECT_TRUE(Records(Path("copy.dat")).empty());

  // Save and Clone have already left samples; the check at the end is about Load alone.
  counts_.clear();
  ChooseFiles("Record File to Load", Path("copy.dat"), "DOS Input File", Path("var.txt"));
  ExpectMessage("13 records Loaded!");
  LoadCommand(app_, file_, policy_);
  Finish();
  EXPECT_EQ(Records(Path("copy.dat")), records);
  EXPECT_EQ(counts_, (std::vector<int>{0, 10, 13}));
}

TEST_F(BulkCommandsTest, LoadStopsAtALengthThatIsNoNumberAndKeepsWhatCameBefore) {
  Create(Path("dst.dat"), 6);
  // The length may be followed by a comma or by a blank, as the first two records show. The third
  // starts with x, so loading stops there with two records already inserted, and they stay.
  WriteFileContents(Path("in.txt"), "6,\x01\0\0\0ab\r\n6 \x02\0\0\0cd\r\nx6,\x03\0\0\0ef\r\n\x1A"s);
  ChooseFiles("Record File to Load", Path("dst.dat"), "DOS Input File", Path("in.txt"));
  ExpectMessage("Error, file not loaded!");
  LoadCommand(app_, file_, policy_);
  Finish();
  EXPECT_EQ(Records(Path("dst.dat")), (std::vector<std::string>{"\x01\0\0\0ab"s, "\x02\0\0\0cd"s}));
  EXPECT_EQ(counts_.back(), 2);
}

TEST_F(BulkCommandsTest, LoadFromAMissingFileInsertsNothing) {
  Create(Path("dst.dat"), 6);
  ChooseFiles("Record File to Load", Path("dst.dat"), "DOS Input File", Path("missing.txt"));
  ExpectMessage("Error, file not loaded!");
  LoadCommand(app_, file_, policy_);
  Finish();
  EXPECT_TRUE(Records(Path("dst.dat")).empty());
  // The progress window had come up with 0 before the load failed, and the count never moved.
  EXPECT_EQ(counts_, (std::vector<int>{0}));
}

TEST_F(BulkCommandsTest, SaveThatCannotCreateItsFileFailsAndLeavesTheSourceAlone) {
  Create(Path("src.dat"), 40);
  Fill(Path("src.dat"), Numbered(3, 40));
  // Creating a file under /proc fails even for root, so the test does not depend on who runs it.
  ChooseFiles("Record File to Save", Path("src.dat"), "DOS Output File", "/proc/no-such-file");
  ExpectMessage("Error, file not saved!");
  SaveCommand(app_, file_, policy_);
  Finish();
  EXPECT_EQ(Records(Path("src.dat")).size(), 3u);
  EXPECT_EQ(counts_, (std::vector<int>{0}));
}

TEST_F(BulkCommandsTest, TargetsThatAreTheSourceUnderAnotherNameAreRefused) {
  Create(Path("src.dat"), 40);
  Fill(Path("src.dat"), Numbered(3, 40));
  // A hard link is the same file under a second name, so comparing path strings would not notice
  // it; the identity of the file has to be compared.
  ASSERT_EQ(::link(Path("src.dat").c_str(), Path("alias.dat").c_str()), 0);
  const std::string before = ReadFileContents(Path("src.dat"));

  ChooseFiles("Record File to Save", Path("src.dat"), "DOS Output File", Path("alias.dat"));
  ExpectMessage("Error, file not saved!");
  SaveCommand(app_, file_, policy_);
  ChooseFiles("Record File to Recover", Path("src.dat"), "New File", Path("alias.dat"));
  ExpectMessage("Error, file not recovered!");
  RecoverCommand(app_, file_, policy_);
  // The plain case: source and target are given by the same path.
  ChooseFiles("Record File to Recover", Path("src.dat"), "New File", Path("src.dat"));
  ExpectMessage("Error, file not recovered!");
  RecoverCommand(app_, file_, policy_);
  // Clone says nothing about its own name.
  bool asked = false;
  ChooseFiles("File to Clone", Path("src.dat"), "New File", Path("alias.dat"));
  // This step would play only if the command asked for something after the second file name. It is
  // meant to stay unplayed, so the test does not call Finish, which wants the script used up.
  t_.Then([&] { asked = true; });
  CloneCommand(app_, file_, policy_);
  EXPECT_FALSE(asked) << t_.ScreenText();
  EXPECT_FALSE(file_.IsOpen());

  // A byte comparison also shows changes that a record count would miss, such as a truncated and
  // rebuilt file.
  EXPECT_EQ(ReadFileContents(Path("src.dat")), before);
  EXPECT_EQ(Records(Path("src.dat")).size(), 3u);
  EXPECT_TRUE(policy_.reported.empty());
}

TEST_F(BulkCommandsTest, RecoverCopiesEveryRecordWithItsVariablePart) {
  Create(Path("var.dat"), 8, RM_FILE_VARIABLE_LENGTH);
  std::vector<std::string> records;
  // 31 records end one past a multiple of ten, so the last count, 31, is separate from the 30
  // before it. Whole lengths go from 19 to 349 bytes.
  for (int i = 1; i <= 31; ++i)
    records.push_back(Record(static_cast<uint32_t>(i), std::string(4 + i * 11, char('A' + i % 26))));
  Fill(Path("var.dat"), records);
  ChooseFiles("Record File to Recover", Path("var.dat"), "New File", Path("new.dat"));
  ExpectMessage("31 records Recovered!");
  RecoverCommand(app_, file_, policy_);
  Finish();
  EXPECT_EQ(Records(Path("new.dat")), records);
  EXPECT_EQ(counts_, (std::vector<int>{0, 10, 20, 30, 31}));
  EXPECT_EQ(titles_.front(), "Recovering File");
}

TEST_F(BulkCommandsTest, RecoverOfAnEmptyFileCreatesTheEmptyFile) {
  Create(Path("empty.dat"), 10);
  ChooseFiles("Record File to Recover", Path("empty.dat"), "New File", Path("new.dat"));
  ExpectMessage("0 records Recovered!");
  RecoverCommand(app_, file_, policy_);
  Finish();
  EXPECT_TRUE(Records(Path("new.dat")).empty());
}

TEST_F(BulkCommandsTest, CancelOrAFailedOpenEndsTheCommand) {
  t_.Esc();
  SaveCommand(app_, file_, policy_);
  EXPECT_TRUE(t_.ScriptDone());
  EXPECT_FALSE(file_.IsOpen());

  // The source does not exist: the open fails (reported) and no second
  // dialog follows.
  bool asked = false;
  t_.Type(Path("missing.dat"));
  t_.Enter();
  t_.Then([&] { asked = true; });
  RecoverCommand(app_, file_, policy_);
  EXPECT_FALSE(asked) << t_.ScreenText();
  EXPECT_FALSE(file_.IsOpen());
  // One failed open gives one report; giving up does not lead to a second.
  EXPECT_EQ(policy_.reported.size(), 1u);
}

}  // namespace
}  // namespace moldar::dialogs

namespace moldar::dialogs {
namespace {

// Overwrites part of the body of the n-th data page (page type 3) of a
// closed file; returns how many records that page held (0: no such page).
int DamageDataPage(const std::string& path, uint16_t page_size, int n) {
  std::string bytes = testing::ReadFileContents(path);
  int seen = 0;
  // Only whole pages are looked at; a shorter remainder at the end is passed over.
  for (size_t page = 0; (page + 1) * page_size <= bytes.size(); ++page) {
    const size_t at = page * page_size;
    if (static_cast<uint8_t>(bytes[at + 12]) != 3) continue;
    // The comparison uses the value before the increment, so n counts from 0: n = 2 picks the
    // third data page.
    if (seen++ != n) continue;
    // The record count is a two-byte number, low byte first. The casts keep bytes above 127 from
    // turning negative.
    const int used = static_cast<uint8_t>(bytes[at + 26]) | static_cast<uint8_t>(bytes[at + 27]) << 8;
    // XOR with a value other than 0 changes each of the 16 bytes whatever it held, and the file
    // keeps its size.
    for (size_t i = 200; i < 216; ++i) bytes[at + i] ^= 0x5A;
    testing::WriteFileContents(path, bytes);
    return used;
  }
  return 0;
}

TEST_F(BulkCommandsTest, RecoverOfADamagedFileSavesTheRecordsOnIntactPages) {
  Create(Path("src.dat"), 100);
  // A 1024-byte page holds at most ten 100-byte records, so there are at least ten data pages and
  // one with index 2 exists.
  const auto records = Numbered(100, 100);
  Fill(Path("src.dat"), records);
  const int lost = DamageDataPage(Path("src.dat"), 1024, 2);
  ASSERT_GT(lost, 0);
  // The expected count follows from what the page held: if it had 9 records, 91 must be recovered.
  const int kept = 100 - lost;
  ChooseFiles("Record File to Recover", Path("src.dat"), "New File", Path("new.dat"));
  ExpectMessage(std::to_string(kept) + " records Recovered!");
  RecoverCommand(app_, file_, policy_);
  Finish();
  // The damaged page was reported once, as the walk passed it.
  EXPECT_EQ(policy_.reported, (std::vector<int16_t>{2}));
  const auto recovered = Records(Path("new.dat"));
  ASSERT_EQ(recovered.size(), static_cast<size_t>(kept));
  // std::includes needs both sides sorted. Keys 1 to 100 fit in the first byte on a little-endian
  // machine, so string order is key order.
  EXPECT_TRUE(std::includes(records.begin(), records.end(), recovered.begin(), recovered.end()));
  EXPECT_EQ(counts_.back(), kept);
}

}  // namespace
}  // namespace moldar::dialogs
