// Clone, Recover, Save and Load on real engine files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record/keyed_file.h"
#include "record/progress_sink.h"
#include "record/record_manager_call.h"
#include "record/scratch_buffers.h"
#include "record/sequential_file.h"
#include "record_manager.h"
#include "support/scratch_directory.h"
#include "test_support.h"

namespace moldar::record {
namespace {

using testing::ScriptedPrompt;

// Keeps the counts in the order they arrive, so a test can compare the whole sequence and not just
// the final total.
class CountLog : public ProgressSink {
 public:
  std::vector<int32_t> shown;
  void ShowCount(int32_t count) override { shown.push_back(count); }
};

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class BulkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::ScratchDirectory();
    policy_.SetRetryDelay(0);
    policy_.AddErrorStatuses({9});  // as the application runs
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A file keyed by a 4-byte integer at position 1 (duplicates allowed).
  void Create(const std::string& path, uint16_t record_length, uint16_t file_flags = 0) {
    // Key segments have to be added before Create, which builds the file from them. The 1024 is
    // the page size; tests that look at raw pages or count pages in the cache rely on that number.
    KeyedFile f(path, &policy_);
    f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES, RM_TYPE_INTEGER, 0);
    f.Create(file_flags, record_length, 1024, 0, 0);
    // A failed ASSERT here leaves this helper but not the test that called it, so the test goes on
    // and fails again at its first use of the file.
    ASSERT_EQ(f.Status(), 0);
  }

  // Inserts records of the given contents (the first 4 bytes are the key).
  void Fill(const std::string& path, const std::vector<std::string>& records) {
    KeyedFile f(path, &policy_);
    f.Open(RM_MODE_NORMAL, "");
    ASSERT_EQ(f.Status(), 0);
    for (const std::string& r : records) {
      // The record must be at least 4 bytes long, because its first 4 bytes are the key. Both
      // lengths are set anew for each record, since records in variable-length files differ in
      // size.
      std::memcpy(f.DataBuffer(), r.data(), r.size());
      f.SetDataLength(static_cast<uint16_t>(r.size()));
      f.SetRecordLength(static_cast<uint16_t>(r.size()));
      f.Insert();
      ASSERT_EQ(f.Status(), 0);
    }
    f.Close();
  }

  // Every record in key order.
  std::vector<std::string> Records(const std::string& path) {
    KeyedFile f(path, &policy_);
    f.Open(RM_MODE_READ_ONLY, "");
    EXPECT_EQ(f.Status(), 0);
    std::vector<std::string> out;
    // Status 9, end of file, is the normal way out of the loop below. It is taken off the error
    // list for the walk and put back afterwards, because the fixture's policy is shared by the
    // files that a test opens later.
    policy_.RemoveErrorStatuses({9});
    for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0))
      out.emplace_back(reinterpret_cast<const char*>(f.DataBuffer()), f.DataLength());
    policy_.AddErrorStatuses({9});
    f.Close();
    return out;
  }

  // The two overloads let WithOpen take an operation that returns a BulkOutcome as well as one
  // that returns a bare status. The CloneTo lambdas cast f.Status() to uint16_t to match the
  // second.
  static uint16_t StatusOf(const BulkOutcome& outcome) { return outcome.status; }
  static uint16_t StatusOf(uint16_t status) { return status; }

  // Opens `path` as the bulk commands do and runs `op` on it.
  template <typename Op>
  uint16_t WithOpen(const std::string& path, int16_t mode, bool remove_end_of_file, Op op) {
    KeyedFile f(path, &policy_);
    f.Open(mode, "");
    EXPECT_EQ(f.Status(), 0);
    // Save and Recover read up to the end of the source, so their callers pass true and status 9
    // does not count as an error while they run. The callers for Clone and Load pass false.
    if (remove_end_of_file) f.RemoveErrorStatuses({9});
    // The result is taken before Close, because Close sets the file's status again.
    const uint16_t result = StatusOf(op(f));
    if (remove_end_of_file) f.AddErrorStatuses({9});
    f.Close();
    return result;
  }

  // The record is 4 key bytes followed by `rest`, so its length is 4 + rest.size(): Rec(1, "AAAA")
  // is 8 bytes long. That sum has to match the record length given to Create when the file is
  // fixed-length.
  static std::string Rec(uint32_t key, const std::string& rest) {
    std::string r(4, '\0');
    StoreU32(reinterpret_cast<uint8_t*>(r.data()), key);
    return r + rest;
  }

  std::string dir_;
  ScriptedPrompt prompt_;
  // Declared after prompt_, whose address it takes: members are built in order of declaration and
  // destroyed in reverse, so the prompt outlives the policy.
  ErrorPolicy policy_{&prompt_};
  CountLog progress_;
};

// Even with nothing to save, the file gets its 0x1A end mark and the sink hears one final count,
// 0.
TEST_F(BulkTest, SaveOfAnEmptyFileIsOneEndMark) {
  const std::string src = Path("empty.dat");
  Create(src, 20);
  const uint16_t r = WithOpen(src, RM_MODE_READ_ONLY, true,
                              [&](KeyedFile& f) { return f.SaveToSequential(Path("empty.seq"), &progress_); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(test_support::ReadFileText(Path("empty.seq")), "\x1A");
  EXPECT_EQ(progress_.shown, std::vector<int32_t>{0});
  EXPECT_TRUE(prompt_.shown.empty());
}

TEST_F(BulkTest, SaveWritesLengthCommaBytesAndLineEnds) {
  const std::string src = Path("one.dat");
  Create(src, 6);
  // The data itself ends in CR LF, the same bytes that close an entry. The entry stays unambiguous
  // because its length comes first: "6," covers the 4 key bytes and these two, and the next CR LF
  // is the line end.
  Fill(src, {Rec(7, std::string("\r\n", 2))});
  test_support::WriteFileText(Path("one.seq"), std::string(1000, 'o'));  // an old, longer file is replaced
  EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true,
                     [&](KeyedFile& f) { return f.SaveToSequential(Path("one.seq"), nullptr); }),
            0);
  EXPECT_EQ(test_support::ReadFileText(Path("one.seq")), "6," + Rec(7, "\r\n") + "\r\n\x1A");
}

TEST_F(BulkTest, SaveThenLoadReproducesEveryRecord) {
  struct Case {
    const char* name;
    uint16_t record_length;
    uint16_t flags;
    std::vector<std::string> records;
  } cases[] = {
      {"fixed", 12, 0, {}},
      {"variable", 8, RM_FILE_VARIABLE_LENGTH, {}},
  };
  // The fixed records put the format's own bytes into the data: the tail is filled with the value
  // i, which passes through 10 (LF) and 13 (CR), and then gets a comma and a 0x1A. A reader that
  // looked for separators instead of counting bytes would break on them.
  for (int i = 0; i < 25; ++i) {
    std::string tail(8, static_cast<char>(i));
    tail[3] = ',';
    tail[4] = '\x1A';
    cases[0].records.push_back(Rec(static_cast<uint32_t>(i), tail));
    // The product is taken first, so the body is 4 + (i * 37) % 300 bytes: 4 for i = 0, 37 for i =
    // 9 and 300 for i = 8. With the key that makes records of 8 to 304 bytes, none shorter than
    // the fixed length of 8.
    cases[1].records.push_back(
        Rec(static_cast<uint32_t>(i), std::string(4 + i * 37 % 300, static_cast<char>('a' + i))));
  }
  for (Case& c : cases) {
    progress_.shown.clear();
    const std::string src = Path(std::string(c.name) + ".dat");
    const std::string seq = Path(std::string(c.name) + ".seq");
    const std::string copy = Path(std::string(c.name) + "-copy.dat");
    Create(src, c.record_length, c.flags);
    Fill(src, c.records);
    EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.SaveToSequential(seq, &progress_); }),
              0)
        << c.name;
    // The count is shown after each tenth record and once more at the end, so 25 records give 10,
    // 20 and 25.
    EXPECT_EQ(progress_.shown, (std::vector<int32_t>{10, 20, 25})) << c.name;
    // Clone makes a file with the same definition and no records, which Load then fills. The empty
    // check below makes sure that the records found at the end came from the sequential file.
    EXPECT_EQ(WithOpen(src, RM_MODE_NORMAL, false,
                       [&](KeyedFile& f) {
                         f.CloneTo(copy, RM_MODE_ACCELERATED);
                         return static_cast<uint16_t>(f.Status());
                       }),
              0)
        << c.name;
    EXPECT_TRUE(Records(copy).empty());
    progress_.shown.clear();
    EXPECT_EQ(
        WithOpen(copy, RM_MODE_ACCELERATED, false, [&](KeyedFile& f) { return f.LoadFromSequential(seq, &progress_); }),
        0)
        << c.name;
    EXPECT_EQ(progress_.shown, (std::vector<int32_t>{10, 20, 25})) << c.name;
    // The records were built with ascending keys, so c.records is already in the key order that
    // Records returns.
    EXPECT_EQ(Records(copy), c.records) << c.name;
    EXPECT_TRUE(prompt_.shown.empty()) << c.name;
  }
}

// Each case gives the status Load must end with and the records that must be in the file by then.
// Entries ahead of a bad one stay stored. A last entry with all its data but no line end is stored
// too, although the result is kDosReadPastEnd; one whose data is cut short is not. An end mark in
// the middle does not stop the load.
TEST_F(BulkTest, LoadReadsWhatTheFormatAllows) {
  const std::string a = Rec(1, "AAAA"), b = Rec(2, "BBBB");
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t result;
    std::vector<std::string> records;
  } cases[] = {
      {"space separators", "8 " + a + "\r\n8 " + b + "\r\n\x1A", 0, {a, b}},
      {"entries after the end mark",
       "8," + a +
           "\r\n\x1A"
           "8," +
           b + "\r\n\x1A",
       0,
       {a, b}},
      {"last entry without line end", "8," + a + "\r\n8," + b, kDosReadPastEnd, {a, b}},
      {"length that is no number", "8," + a + "\r\nx8," + b + "\r\n", kStatusBadLengthField, {a}},
      {"negative length", "8," + a + "\r\n-8," + b + "\r\n", kStatusBadLengthField, {a}},
      {"length field of six characters", "8," + a + "\r\n000008," + b + "\r\n", kStatusBadLengthField, {a}},
      {"data cut short", "8," + a + "\r\n8,BB", kDosReadPastEnd, {a}},
      {"empty file", "", 0, {}},
  };
  for (const Case& c : cases) {
    // The cases share one file name, so the previous file is deleted before Create. In the first
    // round there is nothing to delete, and the result of unlink is ignored.
    const std::string target = Path("load.dat");
    ::unlink(target.c_str());
    Create(target, 8);
    test_support::WriteFileText(Path("load.seq"), c.bytes);
    EXPECT_EQ(WithOpen(target, RM_MODE_ACCELERATED, false,
                       [&](KeyedFile& f) { return f.LoadFromSequential(Path("load.seq"), nullptr); }),
              c.result)
        << c.name;
    EXPECT_EQ(Records(target), c.records) << c.name;
  }
  EXPECT_TRUE(prompt_.shown.empty());
}

// A fixed-length target keeps the first 100 bytes of the 120-byte entry. All 120 must still be
// consumed, or the next entry would be read from the middle of this one. A variable-length target
// cannot cut, so an entry larger than the buffer ends the load with status 22.
TEST_F(BulkTest, LoadCutsLongEntriesForFixedRecordsAndRefusesThemForVariable) {
  const std::string fixed = Path("fixed100.dat");
  Create(fixed, 100);
  const std::string long_entry = Rec(1, std::string(116, 'L'));  // 120 bytes
  const std::string next = Rec(2, std::string(96, 'N'));
  test_support::WriteFileText(Path("long.seq"), "120," + long_entry + "\r\n100," + next + "\r\n\x1A");
  EXPECT_EQ(WithOpen(fixed, RM_MODE_ACCELERATED, false,
                     [&](KeyedFile& f) { return f.LoadFromSequential(Path("long.seq"), nullptr); }),
            0);
  EXPECT_EQ(Records(fixed), (std::vector<std::string>{long_entry.substr(0, 100), next}));

  // BufferSize is global, so it has to be put back for later tests. The checks in between are
  // EXPECTs, which do not leave the test before the value is restored.
  const uint16_t saved = BufferSize;
  BufferSize = 64;
  const std::string variable = Path("var.dat");
  Create(variable, 8, RM_FILE_VARIABLE_LENGTH);
  // The second entry is 4 + 61 = 65 bytes, one more than the buffer of 64. The 8-byte entry before
  // it fits and stays stored.
  test_support::WriteFileText(Path("var.seq"),
                              "8," + Rec(1, "1234") + "\r\n65," + Rec(2, std::string(61, 'v')) + "\r\n\x1A");
  EXPECT_EQ(WithOpen(variable, RM_MODE_ACCELERATED, false,
                     [&](KeyedFile& f) { return f.LoadFromSequential(Path("var.seq"), nullptr); }),
            22);
  BufferSize = saved;
  EXPECT_EQ(Records(variable), std::vector<std::string>{Rec(1, "1234")});
  EXPECT_EQ(prompt_.LastError(), "Error    : Data buffer too short");
}

TEST_F(BulkTest, TargetsThatAreTheSourceAreRefused) {
  const std::string src = Path("src.dat");
  Create(src, 8);
  Fill(src, {Rec(1, "keep")});
  const std::string before = test_support::ReadFileText(src);
  // A hard link has a path of its own that leads to the same file, so comparing path strings, even
  // resolved ones, would not catch it. The symbolic link and the "/./" spelling are the cases that
  // resolving a path would settle.
  ASSERT_EQ(::link(src.c_str(), Path("hard.dat").c_str()), 0);
  ASSERT_EQ(::symlink(src.c_str(), Path("soft.dat").c_str()), 0);
  for (const std::string& target : {src, Path("hard.dat"), Path("soft.dat"), dir_ + "/./src.dat"}) {
    // Save replaces an existing target, so the refusal must come before anything is written there;
    // otherwise the source would be destroyed while it is being read. The byte comparison after
    // the loop checks this for all four operations.
    EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.SaveToSequential(target, nullptr); }),
              kStatusSameFile)
        << target;
    EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.Recover(target, nullptr); }),
              kStatusSameFile)
        << target;
    EXPECT_EQ(WithOpen(src, RM_MODE_NORMAL, false,
                       [&](KeyedFile& f) {
                         f.CloneTo(target, -1);
                         return static_cast<uint16_t>(f.Status());
                       }),
              kStatusSameFile)
        << target;
    EXPECT_EQ(
        WithOpen(src, RM_MODE_ACCELERATED, false, [&](KeyedFile& f) { return f.LoadFromSequential(target, nullptr); }),
        kStatusSameFile)
        << target;
  }
  EXPECT_TRUE(prompt_.shown.empty());  // refused silently: the commands say so
  EXPECT_EQ(test_support::ReadFileText(src), before);
  EXPECT_EQ(Records(src), std::vector<std::string>{Rec(1, "keep")});
}

TEST_F(BulkTest, SequentialFilesThatCannotBeOpened) {
  const std::string src = Path("s.dat");
  Create(src, 8);
  Fill(src, {Rec(1, "abcd")});
  // The results are DOS error codes: 3 when the directory is missing, and 2 below when the file to
  // load is missing.
  EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true,
                     [&](KeyedFile& f) { return f.SaveToSequential(Path("no/such/dir/x.seq"), nullptr); }),
            3);
  EXPECT_EQ(WithOpen(src, RM_MODE_ACCELERATED, false,
                     [&](KeyedFile& f) { return f.LoadFromSequential(Path("missing.seq"), nullptr); }),
            2);
  // /dev/full can be opened but fails writes as a full disk does, so this reaches the write error
  // rather than an open error. /dev/null accepts everything, and the save succeeds.
  EXPECT_EQ(
      WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.SaveToSequential("/dev/full", nullptr); }),
      kDosWriteFailed);
  EXPECT_EQ(
      WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.SaveToSequential("/dev/null", nullptr); }),
      0);
  EXPECT_EQ(Records(src).size(), 1u);
}

TEST_F(BulkTest, RecoverCopiesEveryRecordWithItsLength) {
  const std::string src = Path("rv.dat");
  Create(src, 8, RM_FILE_VARIABLE_LENGTH);
  std::vector<std::string> records;
  // The records run from 8 bytes for i = 0 to 140 for i = 12, so a copy that used one length for
  // all of them would not compare equal.
  for (int i = 0; i < 13; ++i) records.push_back(Rec(static_cast<uint32_t>(i), std::string(4 + i * 11, 'r')));
  Fill(src, records);
  EXPECT_EQ(
      WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.Recover(Path("new.dat"), &progress_); }), 0);
  EXPECT_EQ(progress_.shown, (std::vector<int32_t>{10, 13}));
  EXPECT_EQ(Records(Path("new.dat")), records);

  // An empty file gives an empty new file.
  Create(Path("e.dat"), 8);
  progress_.shown.clear();
  EXPECT_EQ(WithOpen(Path("e.dat"), RM_MODE_READ_ONLY, true,
                     [&](KeyedFile& f) { return f.Recover(Path("e2.dat"), &progress_); }),
            0);
  EXPECT_EQ(progress_.shown, std::vector<int32_t>{0});
  EXPECT_TRUE(Exists(Path("e2.dat")));
  EXPECT_TRUE(Records(Path("e2.dat")).empty());

  // A new name that exists already: Clone's create fails, nothing is copied.
  EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.Recover(Path("e2.dat"), nullptr); }),
            59);
  EXPECT_TRUE(Records(Path("e2.dat")).empty());
}

// Overwrites part of the `which`-th data page (page type 3) of a closed
// file; returns the records that page held, or -1 when there is none.
int DamageDataPage(const std::string& path, uint16_t page_size, int which) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> page(page_size);
  int seen = 0;
  for (long n = 0; f.read(page.data(), page_size); ++n) {
    // seen++ is evaluated only for data pages, because || stops at the first true operand. `which`
    // therefore counts data pages from 0, whatever other pages lie between them.
    if (page[12] != 3 || seen++ != which) continue;
    // The count is read before the page is overwritten. The caller takes it as the number of
    // records lost, since one damaged spot makes the whole page unreadable.
    const int used = LoadU16(reinterpret_cast<const uint8_t*>(&page[26]));
    const std::string junk(40, '\x5A');
    // The junk covers bytes 200 to 239 of the page and leaves its header alone; for n = 5 and
    // 1024-byte pages it starts at 5320. The seek is also what a file stream needs between a read
    // and a write.
    f.seekp(n * page_size + 200);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    return used;
  }
  return -1;
}

TEST_F(BulkTest, RecoverSavesEveryRecordOnIntactPages) {
  const std::string src = Path("damaged.dat");
  Create(src, 40);
  std::vector<std::string> records;
  for (int i = 0; i < 200; ++i)
    records.push_back(Rec(static_cast<uint32_t>(i), std::string(36, static_cast<char>('a' + i % 26))));
  Fill(src, records);
  const int lost = DamageDataPage(src, 1024, 1);
  // Stops the test when no second data page was found (-1) or it held no records, as the counts
  // below would then prove nothing.
  ASSERT_GT(lost, 0);
  prompt_.shown.clear();
  const uint16_t result =
      WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) { return f.Recover(Path("saved.dat"), &progress_); });
  ASSERT_FALSE(progress_.shown.empty());
  EXPECT_EQ(progress_.shown.back(), 200 - lost);
  EXPECT_EQ(result, 0);
  ASSERT_FALSE(prompt_.shown.empty());  // the damaged page was reported, and Cancel went on
  // The 31 characters are the first line with its closing \r. They show that Recover steps through
  // the file in physical order instead of following a key.
  EXPECT_EQ(prompt_.shown.front().body.substr(0, 31), "Operation: Step to next record\r");
  const auto saved = Records(Path("saved.dat"));
  EXPECT_EQ(saved.size(), static_cast<size_t>(200 - lost));
  // Each saved record must equal one of the originals in full, so bytes from the junk cannot pass
  // as a record.
  for (const std::string& r : saved) EXPECT_NE(std::find(records.begin(), records.end(), r), records.end());

  // Save of the same file goes on past the page the same way.
  EXPECT_EQ(WithOpen(src, RM_MODE_READ_ONLY, true,
                     [&](KeyedFile& f) { return f.SaveToSequential(Path("damaged.seq"), nullptr); }),
            0);
  const std::string seq = test_support::ReadFileText(Path("damaged.seq"));
  MemoryByteSource bytes(std::span(reinterpret_cast<const uint8_t*>(seq.data()), seq.size()));
  SequentialReader reader(bytes);
  std::vector<uint8_t> staging(kStagingBufferSize);
  // Counting stops at the first entry that is not a complete record, so a malformed file shows up
  // here as a count that is too low.
  int entries = 0;
  uint32_t length = 0;
  while (!reader.AtEnd() && reader.Next(staging, &length) == SequentialReader::Entry::kRecord) ++entries;
  EXPECT_EQ(entries, 200 - lost);
}

// Sets the interrupt number to one the engine does not answer at once the
// count reaches 10: every later step fails where it stands.
class CutOffAtTen : public ProgressSink {
 public:
  void ShowCount(int32_t count) override {
    // InterruptNumber is global, so the change also reaches calls made after the walk. The test
    // has to set it back before it closes the file.
    if (count == 10) InterruptNumber = static_cast<uint8_t>(kDefaultInterruptNumber + 1);
  }
};

TEST_F(BulkTest, WalksEndWhenFailedStepsNoLongerMove) {
  const std::string src = Path("stuck.dat");
  Create(src, 8);
  std::vector<std::string> records;
  for (int i = 0; i < 30; ++i) records.push_back(Rec(static_cast<uint32_t>(i), "wxyz"));
  Fill(src, records);
  CutOffAtTen cut_off;
  int32_t recovered = -1;
  // Round 0 runs Save and round 1 runs Recover against the same source; both must give up with
  // status 20 instead of retrying the same failing step forever.
  for (int which = 0; which < 2; ++which) {
    prompt_.shown.clear();
    const uint16_t result = WithOpen(src, RM_MODE_READ_ONLY, true, [&](KeyedFile& f) {
      BulkOutcome outcome;
      if (which == 0) {
        outcome = f.SaveToSequential(Path("stuck.seq"), &cut_off);
      } else {
        outcome = f.Recover(Path("stuck-copy.dat"), &cut_off);
        recovered = outcome.stored;
      }
      // Set back inside the operation, so that the abort below and WithOpen's Close reach the
      // engine again.
      InterruptNumber = kDefaultInterruptNumber;
      if (which == 1) {
        // Recover's commit went to a record manager that no longer
        // answered: the transaction it began is still open.
        ScratchBuffers s;
        RecordManagerCall(RM_OP_ABORT_TRANSACTION, nullptr, s.data.data(), &s.data_length, s.key.data(),
                          static_cast<uint8_t>(s.key.size()), 0);
      }
      return outcome.status;
    });
    EXPECT_EQ(result, 20) << which;
    EXPECT_FALSE(prompt_.shown.empty());
    EXPECT_LT(prompt_.shown.size(), 100u) << which;  // asked a bounded number of times
    EXPECT_EQ(prompt_.LastError(), "Error    : Record Manager not loaded");
  }
  // Ten records were inserted before the cut-off, but none was committed:
  // none is counted as stored, and none is in the new file.
  EXPECT_EQ(recovered, 0);
  EXPECT_EQ(Records(Path("stuck-copy.dat")).size(), 0u);
}

// Load commits in steps that grow with what is already stored, but never
// past half the record manager's cache: with a cache of 1 MiB (1,024 pages
// of 1 KB) and 3 MB of records in no key order, the steps stay within the
// cache, several of them commit, and every record arrives.
TEST_F(BulkTest, LoadStepsGrowButStayWithinTheCache) {
  // The child runs this whole binary's code again, so the parent test skips itself there and
  // cannot start a further child. A separate process gets the small cache through its environment
  // while the other tests keep theirs.
  if (testing::InChild()) GTEST_SKIP();
  EXPECT_EQ(testing::RunChild("BulkChild.LoadStepsWithASmallCache", {"MOLDAR_ENGINE_CACHE_MB=1"}), 0);
}

// Adds nothing to the fixture; it gives the child's test the suite name that RunChild asks for.
class BulkChild : public BulkTest {};

// Samples the cache each time Load reports progress and keeps the highest number of changed pages
// seen. It holds a reference, so the file must outlive it.
class CacheProbe : public ProgressSink {
 public:
  explicit CacheProbe(KeyedFile& file) : file_(file) {}
  void ShowCount(int32_t) override {
    uint32_t changed = 0;
    // CacheUse stands on the left of && so that it is still called after an earlier probe failed;
    // `told` stays false from the first failure on.
    told = file_.CacheUse(&changed, &cache) && told;
    most_changed = std::max(most_changed, changed);
  }
  bool told = true;
  uint32_t cache = 0;
  uint32_t most_changed = 0;

 private:
  KeyedFile& file_;
};

TEST_F(BulkChild, LoadStepsWithASmallCache) {
  if (!testing::InChild()) GTEST_SKIP() << "runs as a child of LoadStepsGrowButStayWithinTheCache";
  constexpr uint32_t kRecords = 16000;
  constexpr uint16_t kLength = 200;
  const std::string seq = Path("many.seq");
  const std::string target = Path("many.dat");
  std::string entries;
  std::vector<std::string> expected;
  for (uint32_t i = 0; i < kRecords; ++i) {
    // 7919 shares no factor with 16000, so the products modulo 16000 hit each key exactly once: 0,
    // 7919, 15838, 7757 and so on. The largest product, about 127 million, fits in 32 bits.
    const uint32_t key = (i * 7919u) % kRecords;  // every key once, scattered
    const std::string r = Rec(key, std::string(kLength - 4, static_cast<char>('a' + key % 26)));
    entries += std::to_string(kLength) + "," + r + "\r\n";
    expected.push_back(r);
  }
  test_support::WriteFileText(seq, entries + "\x1A");
  // Sorted by the key's numeric value, the order in which Records walks the file. The keys are
  // unique, so there are no ties to settle.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return LoadU32(reinterpret_cast<const uint8_t*>(a.data())) < LoadU32(reinterpret_cast<const uint8_t*>(b.data()));
  });
  Create(target, kLength);

  KeyedFile f(target, &policy_);
  f.Open(RM_MODE_ACCELERATED, "");
  ASSERT_EQ(f.Status(), 0);
  FileCheck before, after;
  f.CheckFile(false, &before);
  CacheProbe probe(f);
  const BulkOutcome outcome = f.LoadFromSequential(seq, &probe);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.stored, static_cast<int32_t>(kRecords));
  f.CheckFile(false, &after);
  f.Close();
  ASSERT_EQ(f.Status(), 0);

  ASSERT_TRUE(probe.told);
  EXPECT_EQ(probe.cache, 1024u);
  // Half of the 1024 pages is 512. The limit of 768 leaves room for pages changed between two
  // probes, and the lower limit of 256 fails if the steps never grow.
  EXPECT_LE(probe.most_changed, probe.cache * 3 / 4) << "a step outgrew half the cache by more than a probe's worth";
  EXPECT_GE(probe.most_changed, probe.cache / 4) << "the steps stayed small";
  // 16,000 records of 200 bytes are 3,200,000 bytes, more than six times the 512 KB that half the
  // cache holds, so a load that stays within its limit has to commit repeatedly.
  EXPECT_GE(after.commit_number - before.commit_number, 5u) << "3 MB of records in a cache of 1 MiB";
  EXPECT_EQ(Records(target), expected);
}

}  // namespace
}  // namespace moldar::record
