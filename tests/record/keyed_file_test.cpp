// The file object on real engine files: its lifecycle, what Open learns,
// the buffers, and the calls refused before they reach the engine.
#include "record/keyed_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record/record_manager_call.h"
#include "record_manager.h"
#include "test_support.h"

namespace moldar::record {
namespace {

using testing::ScriptedPrompt;

// One AddKeySegment call; its fifth argument is 0 throughout these tests. Positions count from 1,
// so a key at the start of the record has position 1.
struct Segment {
  uint16_t position, length, flags;
  uint8_t type;
};

constexpr uint16_t kExt = RM_KEY_EXTENDED_TYPE;

// Gives each test a scratch directory and a policy wired to a scripted prompt, so a reported
// failure can be read back instead of stopping the run. Files are created through a separate
// object, which leaves the object under test to learn its keys from the file.
class KeyedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::ScratchDirectory();
    // Without a delay, automatic retries cost a test no time.
    policy_.SetRetryDelay(0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Creates `path` through a file object of its own; expects success.
  void CreateFile(const std::string& path, uint16_t record_length, const std::vector<Segment>& segments,
                  uint16_t file_flags = 0, uint16_t page_size = 1024) {
    // Lives only for this call, so the key segments added here are not carried into the object a
    // test opens later.
    KeyedFile f(path, &policy_);
    for (const Segment& s : segments) f.AddKeySegment(s.position, s.length, s.flags, s.type, 0);
    f.Create(file_flags, record_length, page_size, 0, 0);
    // A failed ASSERT in a helper returns from the helper only; the calling test runs on and fails
    // at its own open.
    ASSERT_EQ(f.Status(), 0) << "creating " << path;
  }

  // A fixed-length file of 20-byte records keyed by a 4-byte integer at 1.
  std::string SimpleFile(const std::string& name = "simple.dat") {
    const std::string path = Path(name);
    CreateFile(path, 20, {{1, 4, kExt, RM_TYPE_INTEGER}});
    return path;
  }

  // Lays out a SimpleFile record: the id in bytes 0 to 3, where the key is, then at most 16 bytes
  // of text, 20 in all. The file must be open with a buffer of at least 20 bytes. The caller
  // checks Status(), which is left from the insert.
  void PutRecord(KeyedFile& f, int32_t id, const char* text) {
    // Clears what an earlier read or insert left, so a short text is followed by zeros.
    std::memset(f.DataBuffer(), 0, f.DataBufferSize());
    StoreU32(f.DataBuffer(), static_cast<uint32_t>(id));
    std::memcpy(f.DataBuffer() + 4, text, std::min<size_t>(std::strlen(text), 16));
    f.SetRecordLength(20);
    f.Insert();
  }

  // Asks the engine rather than counting inserts, so it shows what was really stored. It is a call
  // of its own: DataLength() afterwards is the size of the definition, not of a record.
  uint32_t RecordCount(KeyedFile& f) {
    FileSpecBuffer file_spec{};
    f.Stat(file_spec);
    return ReadFileSpecHeader(file_spec).number_of_records;
  }

  std::string dir_;
  ScriptedPrompt prompt_;
  ErrorPolicy policy_{&prompt_};
};

TEST_F(KeyedFileTest, NeverOpenedObjectHoldsNothingAndRefusesBufferOperations) {
  KeyedFile f(Path("none.dat"), &policy_);
  EXPECT_EQ(f.Status(), 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(f.KeysFromStat());
  EXPECT_EQ(f.DataBuffer(), nullptr);
  EXPECT_EQ(f.KeyBuffer(), nullptr);
  // Done twice, both clears and Close must all cope with buffers that were never allocated; the
  // empty prompt below shows that none of them reported an error.
  f.Done();
  f.Done();
  f.ClearDataBuffer();
  f.ClearKeyBuffer();
  f.Close();  // not open: no call
  EXPECT_TRUE(prompt_.shown.empty());

  // The lock bias is added to the operation, yet the report names the plain read.
  f.GetRecord(RM_OP_GET_FIRST, RM_LOCK_SINGLE_NOWAIT);
  EXPECT_EQ(f.Status(), 3);
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Read first record");
  EXPECT_EQ(prompt_.LastError(), "Error    : File not open");
  f.Insert();
  EXPECT_EQ(f.Status(), 3);
  f.GetDirect(0, 0);
  EXPECT_EQ(f.Status(), 3);
  // One report for each of the three refused calls; status 3 is not retried automatically.
  EXPECT_EQ(prompt_.shown.size(), 3u);
}

TEST_F(KeyedFileTest, AddKeySegmentCountsKeysAndLongestKey) {
  KeyedFile f(Path("def.dat"), &policy_);
  // Keys of two, one and three segments.
  f.AddKeySegment(1, 4, RM_KEY_SEGMENTED, 0, 0);
  f.AddKeySegment(5, 6, 0, 0, 0);
  f.AddKeySegment(11, 20, 0, 0, 0);
  f.AddKeySegment(31, 2, RM_KEY_SEGMENTED, 0, 0);
  f.AddKeySegment(33, 3, RM_KEY_SEGMENTED, 0, 0);
  EXPECT_EQ(f.KeyCount(), 2);  // the third key is not finished yet
  // Adding a segment by hand switches the object from the file's own key table to the caller's.
  EXPECT_FALSE(f.KeysFromStat());
  f.AddKeySegment(36, 5, 0, 0, 0);
  EXPECT_EQ(f.KeyCount(), 3);
  EXPECT_EQ(f.SegmentCount(), 6);
  // Lengths are summed over a key: 4 + 6 = 10, 20, and 2 + 3 + 5 = 10.
  EXPECT_EQ(f.LongestKey(), 20);
  ASSERT_EQ(f.KeySegments().size(), 6u);
  EXPECT_EQ(f.KeySegments()[3].position, 31);

  // Six entries are taken, so 18 of these 30 fit. Each is a key of its own, which makes 3 + 18 =
  // 21 keys.
  for (int i = 0; i < 30; ++i) f.AddKeySegment(50, 1, 0, 0, 0);
  EXPECT_EQ(f.SegmentCount(), 24);  // the 25th and later are ignored
  EXPECT_EQ(f.KeyCount(), 21);

  f.SetKeyNumber(21);
  EXPECT_EQ(f.CurrentKeyNumber(), 21);
  // A number above KeyCount() leaves the current key number as it was.
  f.SetKeyNumber(22);
  EXPECT_EQ(f.CurrentKeyNumber(), 21);
  f.SetKeyNumber(0);
  EXPECT_EQ(f.CurrentKeyNumber(), 0);
}

TEST_F(KeyedFileTest, OpenLearnsTheKeyTableFromTheFile) {
  const std::string path = Path("keys.dat");
  // Three keys of two, one and three segments, so that a table read back wrongly would show in the
  // key count, the segment count or the longest key.
  CreateFile(path, 60,
             {{1, 4, kExt | RM_KEY_SEGMENTED, RM_TYPE_INTEGER},
              {5, 6, kExt, RM_TYPE_STRING},
              {11, 20, kExt, RM_TYPE_STRING},
              {31, 2, kExt | RM_KEY_SEGMENTED | RM_KEY_DUPLICATES, RM_TYPE_STRING},
              {33, 3, kExt | RM_KEY_SEGMENTED | RM_KEY_DUPLICATES, RM_TYPE_STRING},
              {36, 5, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.KeyCount(), 3);
  EXPECT_EQ(f.SegmentCount(), 6);
  EXPECT_EQ(f.LongestKey(), 20);
  EXPECT_EQ(f.RecordLength(), 60);
  EXPECT_FALSE(f.VariableLengthRecords());
  EXPECT_EQ(f.DataBufferSize(), 60);  // fixed length: exactly one record
  ASSERT_EQ(f.KeySegments().size(), 6u);
  EXPECT_EQ(f.KeySegments()[4].position, 33);
  EXPECT_EQ(f.KeySegments()[4].length, 3);
  EXPECT_EQ(f.KeySegments()[1].type, RM_TYPE_STRING);
  EXPECT_EQ(f.KeySegments()[0].type, RM_TYPE_INTEGER);
  // Open fills both buffers with blanks, so neither starts with undefined bytes.
  for (uint16_t i = 0; i < f.DataBufferSize(); ++i) ASSERT_EQ(f.DataBuffer()[i], ' ');
  for (uint16_t i = 0; i < f.LongestKey(); ++i) ASSERT_EQ(f.KeyBuffer()[i], ' ');

  // Open on an open object changes nothing and makes no call.
  f.SetKeyNumber(2);
  InterruptNumber = 0x60;  // any call would now fail with 20
  f.Open(RM_MODE_READ_ONLY, "");
  // The number is global, so it goes back before the Close below, which has to reach the engine.
  InterruptNumber = kDefaultInterruptNumber;
  EXPECT_EQ(f.Status(), 0);
  EXPECT_EQ(f.CurrentKeyNumber(), 2);
  f.Close();
  EXPECT_EQ(f.Status(), 0);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(KeyedFileTest, DataBufferSizeFollowsTheRecordFormat) {
  // A fixed-length file gets exactly one record, whatever the setting. A variable-length file gets
  // the larger of the setting and the record length: 1000 against 3000 gives 3000.
  struct Case {
    const char* name;
    uint16_t record_length;
    uint16_t file_flags;
    uint16_t buffer_size_setting;
    uint16_t expected;
  } cases[] = {
      {"fixed", 100, 0, 16384, 100},
      {"variable", 100, RM_FILE_VARIABLE_LENGTH, 16384, 16384},
      {"variable, setting smaller than a record", 3000, RM_FILE_VARIABLE_LENGTH, 1000, 3000},
      {"variable, tiny setting", 10, RM_FILE_VARIABLE_LENGTH, 2, 10},
  };
  // BufferSize is global; it is kept here and put back at the end so that later tests see the
  // usual value.
  const uint16_t saved = BufferSize;
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.name) + ".dat");
    // The larger page leaves room for the 3000-byte case, which is longer than the default page of
    // 1024.
    CreateFile(path, c.record_length, {{1, 4, kExt, RM_TYPE_INTEGER}}, c.file_flags, 4096);
    BufferSize = c.buffer_size_setting;
    KeyedFile f(path, &policy_);
    f.Open(RM_MODE_NORMAL, "");
    ASSERT_EQ(f.Status(), 0) << c.name;
    EXPECT_EQ(f.DataBufferSize(), c.expected) << c.name;
    EXPECT_TRUE(f.OwnsDataBuffer());
    f.Close();
  }
  BufferSize = saved;
}

TEST_F(KeyedFileTest, CallerBufferIsKeptAndShortBuffersAreRefused) {
  const std::string path = SimpleFile();
  // Too small even for a record position. The sevens show below that Open blanks a caller's buffer
  // too.
  uint8_t small[2] = {7, 7};
  KeyedFile f(path, &policy_, small, sizeof small);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(f.DataBuffer(), small);
  EXPECT_EQ(f.DataBufferSize(), 2);
  EXPECT_FALSE(f.OwnsDataBuffer());
  EXPECT_EQ(small[0], ' ');

  f.GetDirect(0, 0);  // four bytes of position do not fit
  EXPECT_EQ(f.Status(), 22);
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Read record by position");
  f.SetRecordLength(20);
  f.Insert();  // 20 bytes would pass the end of the buffer
  EXPECT_EQ(f.Status(), 22);
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Insert new record");
  // Update makes the same check against the buffer as Insert, with the record length of 20 still
  // set.
  f.Update();
  EXPECT_EQ(f.Status(), 22);
  // Nothing was inserted: the refusal came before a record could be stored.
  EXPECT_EQ(RecordCount(f), 0u);
  f.Close();
  EXPECT_EQ(f.Status(), 0);
}

TEST_F(KeyedFileTest, RecordsRoundTripAlongKeyAndPhysicalOrder) {
  const std::string path = SimpleFile();
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  // Inserted out of key order, so the ascending list below can only come from the key.
  for (int32_t id : {30, 10, 20}) {
    PutRecord(f, id, "record");
    ASSERT_EQ(f.Status(), 0) << id;
  }
  EXPECT_EQ(RecordCount(f), 3u);
  std::vector<uint32_t> order;
  for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0)) {
    EXPECT_EQ(f.DataLength(), 20);
    order.push_back(LoadU32(f.DataBuffer()));
    EXPECT_EQ(LoadU32(f.KeyBuffer()), order.back());  // the key of the current key path
  }
  EXPECT_EQ(f.Status(), 9);  // not an error by default: not reported
  EXPECT_EQ(order, (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_TRUE(prompt_.shown.empty());

  // Get equal on a key typed into the key buffer.
  StoreU32(f.KeyBuffer(), 20);
  f.GetRecord(RM_OP_GET_EQUAL, 0);
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(LoadU32(f.DataBuffer()), 20u);
  // Taken while 20 is the current record; the direct reads below use it to come back to that
  // record.
  const int32_t position = f.GetPosition();
  ASSERT_EQ(f.Status(), 0);
  EXPECT_GE(position, 0);

  // A failed read with a lock bias is reported without the bias.
  StoreU32(f.KeyBuffer(), 99);
  f.GetRecord(RM_OP_GET_EQUAL, RM_LOCK_SINGLE_NOWAIT);
  EXPECT_EQ(f.Status(), 4);
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Read record equal to key");

  // Get Direct puts the position into the buffer itself.
  std::memset(f.DataBuffer(), 0xEE, f.DataBufferSize());
  f.GetDirect(position, 0);
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(LoadU32(f.DataBuffer()), 20u);

  // ... whatever the buffer held, and also when the read then fails.
  std::memset(f.DataBuffer(), 0xEE, f.DataBufferSize());
  // One past a record's position is the start of no record, so the engine answers 43. The position
  // is still in the buffer, because it was written there before the call.
  f.GetDirect(position + 1, 0);
  EXPECT_EQ(f.Status(), 43);
  EXPECT_EQ(LoadU32(f.DataBuffer()), static_cast<uint32_t>(position + 1));
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Read record by position");

  std::vector<uint32_t> physical;
  for (f.GetRecord(RM_OP_STEP_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_STEP_NEXT, 0))
    physical.push_back(LoadU32(f.DataBuffer()));
  // Only the number is checked: physical order is the engine's choice and need not match the key
  // or the inserts.
  EXPECT_EQ(physical.size(), 3u);

  // Makes 30 the current record, which both the Update and the Delete below work on.
  f.GetRecord(RM_OP_GET_LAST, 0);
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(LoadU32(f.DataBuffer()), 30u);
  // Starts after the key, so the id stays 30 and only the text changes.
  std::memcpy(f.DataBuffer() + 4, "changed", 7);
  f.Update();
  ASSERT_EQ(f.Status(), 0);
  f.Delete();
  EXPECT_EQ(f.Status(), 0);
  EXPECT_EQ(f.DataLength(), 0);
  EXPECT_EQ(RecordCount(f), 2u);
  f.Close();
}

TEST_F(KeyedFileTest, DeleteLeavesDataLengthZeroEvenWhenItFails) {
  const std::string path = SimpleFile();
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  // Set to something other than 0, so the 0 below must come from Delete itself.
  f.SetDataLength(12);
  f.Delete();  // no current record
  EXPECT_NE(f.Status(), 0);
  EXPECT_EQ(f.DataLength(), 0);
  f.Close();
}

TEST_F(KeyedFileTest, InsertIntoVariableLengthFileSendsTheDataLength) {
  const std::string path = Path("var.dat");
  // For a variable-length file the 10 is the fixed part only; a record may be longer.
  CreateFile(path, 10, {{1, 4, kExt, RM_TYPE_INTEGER}}, RM_FILE_VARIABLE_LENGTH);
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  ASSERT_TRUE(f.VariableLengthRecords());
  f.ClearDataBuffer();
  StoreU32(f.DataBuffer(), 1);
  for (int i = 10; i < 50; ++i) f.DataBuffer()[i] = static_cast<uint8_t>('A' + i % 26);
  // The length to send comes from here and not from SetRecordLength: 50 bytes, 40 more than the
  // fixed part.
  f.SetDataLength(50);
  f.Insert();
  ASSERT_EQ(f.Status(), 0);
  // Wipes the inserted bytes, so the checks below can only pass on what was read back.
  f.ClearDataBuffer();
  f.GetRecord(RM_OP_GET_FIRST, 0);
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(f.DataLength(), 50);
  EXPECT_EQ(f.DataBuffer()[49], 'A' + 49 % 26);
  f.Close();
}

TEST_F(KeyedFileTest, FailedCloseLeavesItOpenAndDoneRefusesLaterCalls) {
  const std::string path = SimpleFile();
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  // Makes the next call fail with 20 without reaching the engine, which stands for a close that
  // goes wrong.
  InterruptNumber = 0x60;
  f.Close();
  InterruptNumber = kDefaultInterruptNumber;
  EXPECT_EQ(f.Status(), 20);
  // The engine still holds the file, so the object must keep saying so; otherwise the later Close
  // would be skipped as "not open".
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Close file");
  // Frees the buffers but leaves the file open. Reads, inserts and updates then have nowhere to
  // put data and are refused with 3, while Close needs no buffer and still works.
  f.Done();
  EXPECT_EQ(f.DataBuffer(), nullptr);
  EXPECT_EQ(f.DataBufferSize(), 0);
  EXPECT_EQ(f.LongestKey(), 0);
  f.GetRecord(RM_OP_GET_FIRST, 0);
  EXPECT_EQ(f.Status(), 3);
  f.SetRecordLength(20);
  f.Insert();
  EXPECT_EQ(f.Status(), 3);
  f.Update();
  EXPECT_EQ(f.Status(), 3);
  f.ClearDataBuffer();  // nothing to clear
  f.Close();            // the position block is still the file's
  EXPECT_EQ(f.Status(), 0);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(KeyedFileTest, NamesThatCannotBeSentAreRefusedNotCut) {
  const std::string long_name = dir_ + "/" + std::string(300, 'n');
  // Read as a C string this name ends at "cut", so sending it would create a different file.
  const std::string with_zero = Path("cut") + std::string(1, '\0') + "here";
  for (const std::string& name : {long_name, with_zero}) {
    prompt_.shown.clear();
    KeyedFile f(name, &policy_);
    // The name is judged when it is set, and the object stays usable: Create and Open repeat the
    // 11 instead of making the call.
    EXPECT_EQ(f.Status(), 11);
    EXPECT_EQ(f.Name(), name);  // kept as given
    f.AddKeySegment(1, 4, kExt, RM_TYPE_INTEGER, 0);
    f.Create(0, 20, 1024, 0, 0);
    EXPECT_EQ(f.Status(), 11);
    EXPECT_EQ(prompt_.LastError(), "Error    : Invalid file name");
    f.Open(RM_MODE_NORMAL, "");
    EXPECT_EQ(f.Status(), 11);
    EXPECT_FALSE(f.IsOpen());
  }
  struct stat st {};
  EXPECT_NE(::stat(Path("cut").c_str(), &st), 0) << "a cut name was created";

  KeyedFile f(Path("c.dat"), &policy_);
  // The collating sequence name is held to the same rule as the file name, and Create refuses
  // before anything is on disk.
  f.SetCollatingSequenceFile(std::string(256, 'c'));
  f.AddKeySegment(1, 4, kExt, RM_TYPE_INTEGER, 0);
  f.Create(0, 20, 1024, 0, 0);
  EXPECT_EQ(f.Status(), 11);
  EXPECT_NE(::stat(Path("c.dat").c_str(), &st), 0);
}

TEST_F(KeyedFileTest, UnreadableCollatingSequenceFileIsSkippedAndKept) {
  const std::string path = Path("alt.dat");
  KeyedFile f(path, &policy_);
  f.AddKeySegment(1, 4, kExt, RM_TYPE_INTEGER, 0);
  f.SetCollatingSequenceFile(Path("missing.alt"));
  f.Create(0, 20, 1024, 0, 0);
  ASSERT_EQ(f.Status(), 0);
  // The name stays because the sequence was not sent; the next test shows it emptied after a
  // successful one.
  EXPECT_EQ(f.CollatingSequenceFileName(), Path("missing.alt"));
  // Starts the object over for the same path, dropping the key segment added by hand, so Open
  // reads the keys from the file.
  f.Init(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  FileSpecBuffer file_spec{};
  f.Stat(file_spec);
  // The header and one segment, 32 bytes; a stored sequence would add 265 more.
  EXPECT_EQ(f.DataLength(), 16 + 16);
  f.Close();
}

TEST_F(KeyedFileTest, CollatingSequenceFileIsSentAndTheNameEmptied) {
  // A sequence that sorts the letters backwards.
  std::string alt(265, '\0');
  alt[0] = '\xAC';
  std::memcpy(&alt[1], "BACKWARD", 8);
  // Letters swap ends: 'a' becomes 'z', 'm' becomes 'n', 'z' becomes 'a'. All other characters
  // keep their own value.
  for (int c = 0; c < 256; ++c) alt[9 + c] = static_cast<char>(c >= 'a' && c <= 'z' ? 'z' - (c - 'a') : c);
  const std::string alt_path = Path("back.alt");
  {
    FILE* out = std::fopen(alt_path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(alt.data(), 1, alt.size(), out);
    std::fclose(out);
  }
  const std::string path = Path("collated.dat");
  KeyedFile f(path, &policy_);
  // The flag ties this key to the sequence; the type alone would sort by plain character values.
  f.AddKeySegment(1, 4, kExt | RM_KEY_ALT_COLLATING, RM_TYPE_STRING, 0);
  f.SetCollatingSequenceFile(alt_path);
  f.Create(0, 8, 1024, 0, 0);
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(f.CollatingSequenceFileName(), "");
  f.Init(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  FileSpecBuffer file_spec{};
  f.Stat(file_spec);
  // 16 + 16 + 265 = 297: the definition carries the sequence, so it was really sent.
  EXPECT_EQ(f.DataLength(), 16 + 16 + 265);
  for (const char* word : {"abcd", "zzzz", "mmmm"}) {
    std::memcpy(f.DataBuffer(), word, 4);
    f.SetRecordLength(8);
    f.Insert();
    ASSERT_EQ(f.Status(), 0);
  }
  std::vector<std::string> order;
  for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0))
    order.emplace_back(reinterpret_cast<const char*>(f.DataBuffer()), 4);
  // Through the table "zzzz" sorts as "aaaa", "mmmm" as "nnnn" and "abcd" as "zyxw", which
  // reverses the usual order.
  EXPECT_EQ(order, (std::vector<std::string>{"zzzz", "mmmm", "abcd"}));
  f.Close();
}

TEST_F(KeyedFileTest, CallerKeyTableWithAKeyTooLongClosesTheFile) {
  const std::string path = SimpleFile();
  KeyedFile f(path, &policy_);
  // The two segments make one key of 300 bytes, over the limit of 255. The caller's table counts
  // here, although the file's own key of 4 bytes would be fine.
  f.AddKeySegment(1, 200, RM_KEY_SEGMENTED, 0, 0);
  f.AddKeySegment(201, 100, 0, 0, 0);
  f.Open(RM_MODE_NORMAL, "");
  EXPECT_EQ(f.Status(), 30);
  // The failure is found while opening, so the object must not stay open with a key buffer it
  // could not allocate.
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(prompt_.LastOperation(), "Operation: Open file");
  EXPECT_EQ(f.KeyBuffer(), nullptr);
}

TEST_F(KeyedFileTest, TransactionsUndoAndKeep) {
  const std::string path = SimpleFile();
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  // An engine without transactions answers 1 or 3; taking them out of the set keeps that answer
  // from raising a dialog. They go back right after the call so that later failures are reported
  // again.
  policy_.RemoveErrorStatuses({1, 3});
  f.BeginTransaction();
  policy_.AddErrorStatuses({1, 3});
  // Transactions take a scratch position block: they span every open file.
  if (f.Status() == 1 || f.Status() == 3) GTEST_SKIP() << "the engine does not offer transactions yet";
  ASSERT_EQ(f.Status(), 0);
  PutRecord(f, 1, "undone");
  ASSERT_EQ(f.Status(), 0);
  f.AbortTransaction();
  ASSERT_EQ(f.Status(), 0);
  // The insert succeeded, so a count of 0 can only come from the abort.
  EXPECT_EQ(RecordCount(f), 0u);
  f.BeginTransaction();
  PutRecord(f, 2, "kept");
  f.EndTransaction();
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(RecordCount(f), 1u);
  // The transaction was ended above, so a second end has nothing to close and gives 39.
  f.EndTransaction();  // none active
  EXPECT_EQ(f.Status(), 39);
  EXPECT_EQ(prompt_.LastOperation(), "Operation: End transaction");
  f.Close();
}

TEST_F(KeyedFileTest, OwnerNamesAreTrimmedAndCutToEight) {
  const std::string path = SimpleFile();
  // The name is trimmed at both ends and cut to 8 characters, both when set and when opening, so
  // "ABCDEFGHXYZ" matches a file owned by "ABCDEFGHIJKL".
  struct Case {
    std::string set;
    std::string open_with;
  } cases[] = {
      {"  ab \t", "ab"},
      {"ABCDEFGHIJKL", "ABCDEFGH"},
      {"ABCDEFGHIJKL", "ABCDEFGHXYZ"},  // only the first 8 characters are sent
  };
  for (const Case& c : cases) {
    KeyedFile f(path, &policy_);
    f.Open(RM_MODE_NORMAL, "");
    ASSERT_EQ(f.Status(), 0) << c.set;
    policy_.RemoveErrorStatuses({1});
    f.SetOwner(c.set, 0);
    policy_.AddErrorStatuses({1});
    if (f.Status() == 1) GTEST_SKIP() << "the engine does not offer owners yet";
    ASSERT_EQ(f.Status(), 0) << c.set;
    f.Close();
    prompt_.shown.clear();
    // Opens as a newcomer would: the object starts over and gives no owner name.
    f.Init(path, &policy_);
    f.Open(RM_MODE_NORMAL, "");  // an empty owner sends nothing
    EXPECT_NE(f.Status(), 0) << c.set;
    EXPECT_FALSE(f.IsOpen());
    // A refused open leaves the object closed but usable, so the same object can try again with
    // the name.
    f.Open(RM_MODE_NORMAL, c.open_with);
    ASSERT_EQ(f.Status(), 0) << c.set << " / " << c.open_with;
    // All cases share one file; with the owner left on, the next case could not open it without a
    // name.
    f.ClearOwner();
    EXPECT_EQ(f.Status(), 0);
    f.Close();
  }
  // A name of blanks only makes no call and leaves the status.
  KeyedFile f(path, &policy_);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  // An empty file gives 9, a status that a successful call would replace; finding it unchanged
  // shows that SetOwner made no call.
  f.GetRecord(RM_OP_GET_FIRST, 0);
  EXPECT_EQ(f.Status(), 9);
  // Control characters are trimmed like blanks, so nothing is left of this name.
  f.SetOwner(" \x01 ", 0);
  EXPECT_EQ(f.Status(), 9);
  f.Close();
}

TEST_F(KeyedFileTest, VersionAndControlCallsNameNoFile) {
  KeyedFile f(Path("x.dat"), &policy_);
  // Works on an object that was never opened, unlike the record calls, which give 3.
  const RecordManagerVersion v = f.GetVersion();
  ASSERT_EQ(f.Status(), 0);
  EXPECT_GT(v.version, 0);
  EXPECT_GE(v.product, 'A');
  InterruptNumber = 0x60;
  f.GetVersion();
  InterruptNumber = kDefaultInterruptNumber;
  EXPECT_EQ(f.Status(), 20);
  ASSERT_FALSE(prompt_.shown.empty());
  // The object has the name x.dat, but the call concerns no file, so the title is built with an
  // empty name and starts with two blanks.
  EXPECT_EQ(prompt_.shown.back().title, "  - Record Manager Error # 20");
  f.ResetRecordManager();
  EXPECT_EQ(f.Status(), 0);
}

}  // namespace
}  // namespace moldar::record
