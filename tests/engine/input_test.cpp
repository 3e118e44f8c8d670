// Bad input of every kind gives a status, never undefined behaviour:
// forged and stale position blocks, missing and short buffers, key
// numbers, operation codes, file definitions.
#include <gtest/gtest.h>

#include <random>

#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

// Drives RecordManagerCall with malformed, stale or undersized arguments and compares the status
// it returns, then does the same for file definitions given to Create. The fixture tests start
// from a file of twenty records with an open client; they call through that client, or pass its
// position block directly when an argument must be wrong in a way the client cannot produce. A
// refusal is often followed by a valid call or a Stat, which shows that the handle still works and
// the file is unchanged. The Create tests build definitions from small variations of a valid one,
// so the expected status can be traced to one property.
FileLayout Simple() {
  FileLayout s(40, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  s.Key({{5, 8, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
  return s;
}

// Key positions count from 1, so the id at offset 0 is key 0 (position 1) and the name at offset 4
// is key 1 (position 5, 8 bytes). The blanks pad short names to the key's full length. The name is
// copied unchecked and must not exceed the 36 bytes left.
std::vector<uint8_t> Rec(int32_t id, const char* name = "name") {
  std::vector<uint8_t> r(40, ' ');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, name, std::strlen(name));
  return r;
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("in.dat");
    FileLayout s = Simple();
    ASSERT_EQ(CreateFile(path_, s), 0);
    ASSERT_EQ(c_.Open(path_), 0);
    // Ids 1 to 20 all carry the same name, so key 1 holds a single value with twenty duplicates.
    // Tests rely on these ids: 5 is taken, 50, 77 and 99 are free, and the record count is 20.
    for (int i = 1; i <= 20; ++i) ASSERT_EQ(c_.Insert(Rec(i)), 0);
  }
  // Takes the block as a parameter so that a test can present one no client owns. The buffers are
  // large enough for a 40-byte record and the 4-byte key 0, which leaves the block as the only
  // possible cause of a refusal.
  int16_t First(uint8_t* block) {
    uint8_t data[100];
    uint8_t key[10];
    uint16_t len = sizeof data;
    return RecordManagerCall(RM_OP_GET_FIRST, block, data, &len, key, sizeof key, 0);
  }
  // Members are destroyed in reverse order: the client closes the file before the directory
  // holding it is removed. Keep the directory declared first.
  TempDir dir_;
  std::string path_;
  Client c_;
};

TEST_F(Input, ForgedDamagedAndStaleBlocksAreRefused) {
  // The unaltered block must work first, otherwise the refusals below would prove nothing.
  EXPECT_EQ(First(c_.block), 0);
  uint8_t block[128];
  EXPECT_EQ(First(nullptr), RM_STATUS_FILE_NOT_OPEN);
  std::memset(block, 0, sizeof block);
  EXPECT_EQ(First(block), RM_STATUS_FILE_NOT_OPEN);
  // Every single flipped bit of the block's name is noticed.
  for (int bit = 0; bit < 24 * 8; ++bit) {
    // Copied afresh in each round so that exactly one bit differs from the live block. Bit 13, for
    // example, is byte 1 with mask 0x20.
    std::memcpy(block, c_.block, sizeof block);
    block[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    ASSERT_EQ(First(block), RM_STATUS_FILE_NOT_OPEN) << "bit " << bit;
  }
  // Random blocks, and blocks naming other handle slots.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    // Odd rounds restore the live block's first four bytes and leave the other 124 random, so
    // matching those four alone must not be enough. The fixed seed makes a failing round
    // repeatable.
    if (i % 2) std::memcpy(block, c_.block, 4);
    ASSERT_EQ(First(block), RM_STATUS_FILE_NOT_OPEN);
  }
  // A copy of a block outlives its handle only as a dead name.
  uint8_t copy[128];
  // Taken while the handle is open, because the copy must hold the contents that were valid before
  // Close.
  std::memcpy(copy, c_.block, sizeof copy);
  ASSERT_EQ(c_.Close(), 0);
  EXPECT_EQ(First(copy), RM_STATUS_FILE_NOT_OPEN);
  Client other;
  ASSERT_EQ(other.Open(path_), 0);  // may reuse the handle slot
  EXPECT_EQ(First(copy), RM_STATUS_FILE_NOT_OPEN);
  EXPECT_EQ(First(other.block), 0);
  // Opening over a block that is in use is refused; the handle stays.
  uint8_t name[256];
  // The extra byte is the terminating zero, which ends the name although the call below passes a
  // key length of 255. The path has to fit in 256 bytes with it.
  std::memcpy(name, path_.c_str(), path_.size() + 1);
  uint16_t len = 0;
  EXPECT_EQ(RecordManagerCall(RM_OP_OPEN, other.block, nullptr, &len, name, 255, 0), RM_STATUS_OPERATION_NOT_ALLOWED);
  EXPECT_EQ(First(other.block), 0);
}

TEST_F(Input, BuffersKeyNumbersAndOperations) {
  uint8_t data[100];
  uint8_t key[16];
  uint16_t len = sizeof data;
  // The three booleans choose between a real pointer and null for that argument; the other fields
  // are passed as they are, and the last is the expected status.
  struct Case {
    const char* what;
    int16_t op;
    bool data;
    bool length;
    bool key;
    uint8_t key_length;
    int16_t key_number;
    int16_t status;
  };
  // The file has keys 0 and 1, so key number 2 is the first one past the end, and a key length of
  // 7 is one short of key 1's 8 bytes. The rows share one handle and run in order: the get
  // position row follows a get that succeeds and so has a current record to report.
  const Case cases[] = {
      {"no data buffer", RM_OP_GET_FIRST, false, true, true, 16, 0, RM_STATUS_DATA_BUFFER_TOO_SHORT},
      {"no data length", RM_OP_GET_FIRST, true, false, true, 16, 0, RM_STATUS_DATA_BUFFER_TOO_SHORT},
      {"no key buffer", RM_OP_GET_FIRST, true, true, false, 16, 0, RM_STATUS_KEY_BUFFER_TOO_SHORT},
      {"key length 0", RM_OP_GET_FIRST, true, true, true, 0, 0, RM_STATUS_KEY_BUFFER_TOO_SHORT},
      {"key buffer shorter than key 1", RM_OP_GET_LAST, true, true, true, 7, 1, RM_STATUS_KEY_BUFFER_TOO_SHORT},
      {"key number -1", RM_OP_GET_FIRST, true, true, true, 16, -1, RM_STATUS_INVALID_KEY_NUMBER},
      {"key number 2", RM_OP_GET_FIRST, true, true, true, 16, 2, RM_STATUS_INVALID_KEY_NUMBER},
      {"key number 24", RM_OP_GET_EQUAL, true, true, true, 16, 24, RM_STATUS_INVALID_KEY_NUMBER},
      {"insert key number", RM_OP_INSERT, true, true, true, 16, 9, RM_STATUS_INVALID_KEY_NUMBER},
      {"operation 16", 16, true, true, true, 16, 0, RM_STATUS_INVALID_OPERATION},
      {"operation 37", 37, true, true, true, 16, 0, RM_STATUS_INVALID_OPERATION},
      {"check file with a lock bias", 136, true, true, true, 16, 0, RM_STATUS_INVALID_OPERATION},
      {"check file key number 3", RM_OP_CHECK_FILE, true, true, true, 16, 3, RM_STATUS_INVALID_KEY_NUMBER},
      {"check file key number -1", RM_OP_CHECK_FILE, true, true, true, 16, -1, RM_STATUS_INVALID_KEY_NUMBER},
      {"check file without a data buffer", RM_OP_CHECK_FILE, false, true, true, 16, 0, RM_STATUS_DATA_BUFFER_TOO_SHORT},
      {"operation -3", -3, true, true, true, 16, 0, RM_STATUS_INVALID_OPERATION},
      {"insert with a lock bias", 102, true, true, true, 16, 0, RM_STATUS_INVALID_OPERATION},
      {"bias 500", 512, true, true, true, 16, 0, RM_STATUS_INVALID_OPERATION},
      {"get first with a lock bias", 212, true, true, true, 16, 0, 0},
      {"get position buffer", RM_OP_GET_POSITION, true, true, true, 16, 0, 0},
      {"stat buffer too short", RM_OP_STAT, true, true, true, 16, 0, RM_STATUS_DATA_BUFFER_TOO_SHORT},
      {"direct with 3 bytes", RM_OP_GET_DIRECT, true, true, true, 16, 0, RM_STATUS_DATA_BUFFER_TOO_SHORT},
  };
  for (const Case& t : cases) {
    // The call can write the length back, so a value left by one row must not reach the next.
    len = sizeof data;
    // A plain insert gets a valid 40-byte record with an unused id, leaving the key number as the
    // only thing wrong.
    if (t.op == RM_OP_INSERT) {
      std::vector<uint8_t> r = Rec(99);
      std::memcpy(data, r.data(), r.size());
      len = 40;
    }
    // Stat on this file needs 48 bytes, a 16-byte header and two 16-byte key entries, so 40 is too
    // short.
    if (t.op == RM_OP_STAT) len = 40;
    // A record address takes four bytes.
    if (t.op == RM_OP_GET_DIRECT) len = 3;
    EXPECT_EQ(RecordManagerCall(t.op, c_.block, t.data ? data : nullptr, t.length ? &len : nullptr,
                                t.key ? key : nullptr, t.key_length, t.key_number),
              t.status)
        << t.what;
  }
}

TEST_F(Input, ShortBuffersAndRecordLengths) {
  // A record longer than the data buffer: 22, as much as fits, and the
  // position moves on.
  uint8_t data[10];
  uint8_t key[16];
  uint16_t len = sizeof data;
  ASSERT_EQ(RecordManagerCall(RM_OP_GET_FIRST, c_.block, data, &len, key, sizeof key, 0),
            RM_STATUS_DATA_BUFFER_TOO_SHORT);
  EXPECT_EQ(len, 10);
  int32_t id;
  std::memcpy(&id, data, 4);
  EXPECT_EQ(id, 1);
  // The client shares the block used in the raw call above. Reading id 2 next shows that the short
  // read did leave the handle on id 1.
  ASSERT_EQ(c_.Get(RM_OP_GET_NEXT, 0), 0);
  std::memcpy(&id, c_.got.data(), 4);
  EXPECT_EQ(id, 2);
  // Insert and update lengths of a fixed-length file.
  std::vector<uint8_t> r = Rec(50);
  // 39 bytes is one too few; the two bytes added afterwards make 41, one too many. The two errors
  // have different statuses.
  r.pop_back();
  EXPECT_EQ(c_.Insert(r), RM_STATUS_DATA_BUFFER_TOO_SHORT);
  r.push_back(' ');
  r.push_back(' ');
  EXPECT_EQ(c_.Insert(r), RM_STATUS_INVALID_RECORD_LENGTH);
  // Key 0 was defined without the duplicates flag, and id 5 is already in the file.
  EXPECT_EQ(c_.Insert(Rec(5)), RM_STATUS_DUPLICATE_KEY);
  // Update acts on the current record, so record 1 is read first. The new version keeps its id but
  // alters the bytes of key 1, which lacks the modifiable flag.
  ASSERT_EQ(c_.Get(RM_OP_GET_FIRST, 0), 0);
  EXPECT_EQ(c_.Update(Rec(1, "changed")), RM_STATUS_KEY_NOT_MODIFIABLE);
  // Nothing of the refused operations is left behind.
  std::vector<uint8_t> stat;
  ASSERT_EQ(c_.Stat(&stat), 0);
  // Offset 6 of the Stat header holds the record count.
  EXPECT_EQ(Stat32(stat, 6), 20u);
  // Padded with a blank to key 1's 8 bytes, as Rec would store it; an unpadded probe could miss an
  // entry that had been left behind.
  std::vector<uint8_t> probe(8, ' ');
  std::memcpy(probe.data(), "changed", 7);
  EXPECT_EQ(c_.Get(RM_OP_GET_EQUAL, 1, probe), RM_STATUS_KEY_NOT_FOUND);
}

TEST(EngineInput, CompressedRecordIntoAShortBuffer) {
  TempDir dir;
  FileLayout file_spec(20, 1024, RM_FILE_VARIABLE_LENGTH | RM_FILE_COMPRESSION);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  const std::string path = dir.File("z.dat");
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  // Longer than the 20-byte fixed part, which the variable-length flag allows, and highly
  // repetitive, so it compresses well. The first four bytes are zeroed to give id 0.
  std::vector<uint8_t> r(3000, 'z');
  std::memset(r.data(), 0, 4);
  ASSERT_EQ(c.Insert(r), 0);
  uint8_t data[100];
  uint8_t key[8];
  uint16_t len = sizeof data;
  // Compressed files report a short buffer with a status of their own. The buffer is still filled
  // to its 100 bytes with expanded data, hence the 'z' at offset 50.
  EXPECT_EQ(RecordManagerCall(RM_OP_GET_FIRST, c.block, data, &len, key, sizeof key, 0),
            RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT);
  EXPECT_EQ(len, sizeof data);
  EXPECT_EQ(data[50], 'z');
  ASSERT_EQ(c.Get(RM_OP_GET_FIRST, 0), 0);
  EXPECT_EQ(c.got, r);
}

TEST_F(Input, ReadOnlyAndVersion) {
  Client ro;
  ASSERT_EQ(ro.Open(path_, RM_MODE_READ_ONLY), 0);
  EXPECT_EQ(ro.Insert(Rec(77)), RM_STATUS_ACCESS_DENIED);
  // Gives the handle a current record, so that the refused update and delete can only be due to
  // the open mode.
  ASSERT_EQ(ro.Get(RM_OP_GET_FIRST, 0), 0);
  EXPECT_EQ(ro.Update(Rec(1)), RM_STATUS_ACCESS_DENIED);
  EXPECT_EQ(ro.Delete(), RM_STATUS_ACCESS_DENIED);
  uint8_t version[20];
  uint16_t len = sizeof version;
  ASSERT_EQ(RecordManagerCall(RM_OP_VERSION, nullptr, version, &len, nullptr, 0, 0), 0);
  EXPECT_EQ(len, 5);
  // The previous call set the length to 5, the size of the version reply; 4 is one byte short of
  // it.
  len = 4;
  EXPECT_EQ(RecordManagerCall(RM_OP_VERSION, nullptr, version, &len, nullptr, 0, 0), RM_STATUS_DATA_BUFFER_TOO_SHORT);
  // Bad open modes and names.
  Client x;
  EXPECT_EQ(x.Open(path_, 3), RM_STATUS_INVALID_OPERATION);
  EXPECT_EQ(x.Open(path_, -5), RM_STATUS_INVALID_OPERATION);
  EXPECT_EQ(x.Open(""), RM_STATUS_INVALID_FILE_NAME);
  uint8_t block[128] = {};
  len = 0;
  EXPECT_EQ(RecordManagerCall(RM_OP_OPEN, block, nullptr, &len, nullptr, 0, 0), RM_STATUS_INVALID_FILE_NAME);
  // A name that fills the key buffer without a terminating zero is taken whole.
  std::string name = path_;
  // The key length is the name's size without its zero, unlike in Client::Open, which counts the
  // zero.
  EXPECT_EQ(RecordManagerCall(RM_OP_OPEN, block, nullptr, &len, name.data(), static_cast<uint8_t>(name.size()),
                              RM_MODE_READ_ONLY),
            0);
  EXPECT_EQ(RecordManagerCall(RM_OP_CLOSE, block, nullptr, &len, nullptr, 0, 0), 0);
}

struct CreateCase {
  const char* what;
  // A function rather than a finished layout, because CreateFile takes a modifiable FileLayout and
  // each row can then build its own.
  std::function<FileLayout()> file_spec;
  int16_t status;
};

TEST(EngineCreate, DefinitionsAreChecked) {
  TempDir dir;
  const CreateCase cases[] = {
      {"fine", [] { return Simple(); }, 0},
      {"page size 500",
       [] {
         FileLayout s(40, 500);
         s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_PAGE_SIZE_ERROR},
      {"page size 4608",
       [] {
         // 4608 is 9 × 512, so being a multiple of 512 is not enough; 4096 is accepted in the 24
         // keys row.
         FileLayout s(40, 4608);
         s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_PAGE_SIZE_ERROR},
      {"no key", [] { return FileLayout(40, 1024); }, RM_STATUS_INVALID_KEY_COUNT},
      {"25 keys",
       [] {
         FileLayout s(100, 4096);
         for (int i = 0; i < 25; ++i)
           s.Key({{static_cast<uint16_t>(1 + i), 1, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_INVALID_KEY_COUNT},
      {"25 segments",
       [] {
         FileLayout s(100, 4096);
         std::vector<Segment> v;
         // One key of 25 segments is refused just as 25 keys are: the limit of 24 counts segments
         // over the whole file.
         for (int i = 0; i < 25; ++i) v.push_back({static_cast<uint16_t>(1 + i), 1, kExt, RM_TYPE_STRING});
         s.Key(v);
         return s;
       },
       RM_STATUS_INVALID_KEY_COUNT},
      {"24 keys",
       [] {
         FileLayout s(100, 4096);
         for (int i = 0; i < 24; ++i)
           s.Key({{static_cast<uint16_t>(1 + i), 1, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
         return s;
       },
       0},
      {"record length 0",
       [] {
         FileLayout s(0, 1024);
         s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_INVALID_RECORD_LENGTH},
      {"record longer than any page",
       [] {
         FileLayout s(5000, 4096);
         s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_INVALID_RECORD_LENGTH},
      {"record longer than the page",
       [] {
         // A 1000-byte record would fit a larger page, so the page size is blamed; the 5000-byte
         // record above exceeds even a 4096-byte page, so there the length is blamed.
         FileLayout s(1000, 512);
         s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_PAGE_SIZE_ERROR},
      {"key past the record",
       [] {
         FileLayout s(40, 1024);
         // Positions 38 to 41 are needed, and the record ends at 40.
         s.Key({{38, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_INVALID_KEY_POSITION},
      {"key at position 0",
       [] {
         FileLayout s(40, 1024);
         s.Key({{0, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_INVALID_KEY_POSITION},
      {"key length 0",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 0, kExt, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_INVALID_KEY_LENGTH},
      {"key longer than 255",
       [] {
         FileLayout s(400, 4096);
         // Each segment is within 255 bytes and inside the record, but together they make a key of
         // 300.
         s.Key({{1, 200, kExt, RM_TYPE_STRING}, {201, 100, kExt, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_INVALID_KEY_LENGTH},
      {"key too long for the page",
       [] {
         FileLayout s(300, 512);
         // 250 bytes is a legal key length and the record fits the page; only the combination of
         // this key with a 512-byte page is refused.
         s.Key({{1, 250, kExt, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_PAGE_SIZE_ERROR},
      {"integer of 3 bytes",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 3, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_KEY_TYPE_ERROR},
      {"type 12",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 4, kExt, 12}});
         return s;
       },
       RM_STATUS_KEY_TYPE_ERROR},
      {"type 200",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 4, kExt, 200}});
         return s;
       },
       RM_STATUS_KEY_TYPE_ERROR},
      {"segmented auto increment",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 4, kExt, RM_TYPE_AUTO_INCREMENT}, {5, 4, kExt, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_KEY_TYPE_ERROR},
      {"segments disagree on duplicates",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 4, kExt | RM_KEY_DUPLICATES, RM_TYPE_INTEGER}, {5, 4, kExt, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_INCONSISTENT_KEY_FLAGS},
      {"alternate collating without a sequence",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 4, kExt | RM_KEY_ALT_COLLATING, RM_TYPE_STRING}});
         return s;
       },
       RM_STATUS_INVALID_COLLATING_SEQUENCE},
      {"sequence without its signature",
       [] {
         FileLayout s(40, 1024);
         s.Key({{1, 4, kExt | RM_KEY_ALT_COLLATING, RM_TYPE_STRING}});
         uint8_t t[256] = {};
         s.Collation(t);
         // Offset 32 follows the 16-byte header and the single key entry. It is where Collation
         // put the 0xAC byte.
         s.Bytes()[32] = 0x00;
         return s;
       },
       RM_STATUS_INVALID_COLLATING_SEQUENCE},
      {"key only with two keys",
       [] {
         FileLayout s(40, 1024, RM_FILE_KEY_ONLY);
         s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
         s.Key({{5, 4, kExt, RM_TYPE_INTEGER}});
         return s;
       },
       RM_STATUS_INVALID_KEY_COUNT},
      {"key only",
       [] {
         FileLayout s(8, 1024, RM_FILE_KEY_ONLY);
         s.Key({{1, 8, kExt, RM_TYPE_STRING}});
         return s;
       },
       0},
  };
  int n = 0;
  for (const CreateCase& t : cases) {
    FileLayout s = t.file_spec();
    // Each row creates a file of its own, since the default mode refuses an existing name and
    // would hide the status under test.
    EXPECT_EQ(CreateFile(dir.File("c" + std::to_string(n++) + ".dat"), s), t.status) << t.what;
  }
  // A FileSpec cut short.
  FileLayout s = Simple();
  // The full definition has 48 bytes; 30 ends inside the first key entry while the header still
  // announces two keys.
  s.Bytes().resize(30);
  EXPECT_EQ(CreateFile(dir.File("short.dat"), s), RM_STATUS_DATA_BUFFER_TOO_SHORT);
  // Create modes: -1 keeps an existing file, 0 replaces it.
  FileLayout a = Simple();
  const std::string path = dir.File("modes.dat");
  ASSERT_EQ(CreateFile(path, a), 0);
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    // The record serves as a marker: a count of 1 later shows that the refused creates kept the
    // file, and 0 shows that the replacement emptied it. The inner scope closes this client before
    // the next create.
    ASSERT_EQ(c.Insert(Rec(1)), 0);
    // Replacing a file that is open is refused.
    EXPECT_EQ(CreateFile(path, a, RM_CREATE_REPLACE), RM_STATUS_FILE_IN_USE);
  }
  EXPECT_EQ(CreateFile(path, a, RM_CREATE_NO_REPLACE), RM_STATUS_FILE_EXISTS);
  EXPECT_EQ(CreateFile(path, a, 3), RM_STATUS_INVALID_OPERATION);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 6), 1u);
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(CreateFile(path, a, RM_CREATE_REPLACE), 0);
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 6), 0u);
  EXPECT_EQ(CreateFile(dir.File("no/such/dir.dat"), a), RM_STATUS_CREATE_ERROR);
}

TEST(EngineCreate, StatGivesBackTheDefinition) {
  TempDir dir;
  FileLayout s(60, 2048, RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION | RM_FILE_PREALLOCATION | 0x40);
  s.Key({{1, 4, kExt | RM_KEY_MODIFIABLE, RM_TYPE_INTEGER}});
  s.Key({{5, 10, kExt | RM_KEY_DUPLICATES | RM_KEY_NULL | RM_KEY_ALT_COLLATING, RM_TYPE_STRING, ' '},
         {15, 2, kExt | RM_KEY_DUPLICATES | RM_KEY_NULL | RM_KEY_DESCENDING, RM_TYPE_INTEGER, ' '}});
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  s.Collation(table, "REVERSE ");
  // This patches the header at offset 14, so it can follow the keys and the sequence, whose bytes
  // are appended in call order.
  s.Preallocate(40);
  const std::string path = dir.File("stat.dat");
  ASSERT_EQ(CreateFile(path, s), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  // Header, three segment entries, then 265 bytes of collating sequence: one signature byte, eight
  // of name and 256 of table.
  ASSERT_EQ(stat.size(), 16u + 3 * 16 + 265);
  EXPECT_EQ(Stat16(stat, 0), 60);
  EXPECT_EQ(Stat16(stat, 2), 2048);
  EXPECT_EQ(Stat16(stat, 4), 2);
  EXPECT_EQ(Stat16(stat, 10), RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION | RM_FILE_PREALLOCATION | 0x40);
  EXPECT_EQ(Stat16(stat, 14), 40);  // the preallocated pages are unused
  // Offset 32 is the entry of key 1's first segment, after the header and key 0's entry. The
  // segmented flag was added by SegmentSpecs, not by the definition above.
  EXPECT_EQ(Stat16(stat, 32 + 4), kExt | RM_KEY_DUPLICATES | RM_KEY_NULL | RM_KEY_ALT_COLLATING | RM_KEY_SEGMENTED);
  EXPECT_EQ(stat[32 + 11], ' ');
  EXPECT_EQ(std::memcmp(s.Bytes().data() + 16 + 48, stat.data() + 16 + 48, 265), 0);
  // Distinct values per segment: the key's prefix up to that segment.
  auto rec = [](int32_t id, const char* name, int16_t n) {
    std::vector<uint8_t> r(60, ' ');
    std::memcpy(r.data(), &id, 4);
    std::memcpy(r.data() + 4, name, std::strlen(name));
    std::memcpy(r.data() + 14, &n, 2);
    return r;
  };
  ASSERT_EQ(c.Insert(rec(1, "a", 1)), 0);
  ASSERT_EQ(c.Insert(rec(2, "a", 2)), 0);
  ASSERT_EQ(c.Insert(rec(3, "b", 2)), 0);
  ASSERT_EQ(c.Insert(rec(4, "b", 2)), 0);
  // 0x2020 is two blanks, so both segments consist entirely of their null value, a blank. The
  // record still counts in the total and in key 0, which gives 5 for both.
  ASSERT_EQ(c.Insert(rec(5, "", 0x2020)), 0);  // null key: not counted
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 6), 5u);
  EXPECT_EQ(Stat32(stat, 16 + 6), 5u);
  // Offset 6 of a segment entry holds the number of distinct values. The first segment has "a" and
  // "b", giving 2; both segments together have (a,1), (a,2) and (b,2), giving 3, as records 3 and
  // 4 share a key.
  EXPECT_EQ(Stat32(stat, 32 + 6), 2u);
  EXPECT_EQ(Stat32(stat, 48 + 6), 3u);
  ASSERT_EQ(c.Get(RM_OP_GET_FIRST, 0), 0);
  // Removes record 1, the only holder of (a,1). Record 2 keeps "a" alive, so the first segment
  // stays at 2 while the whole key drops from 3 to 2.
  ASSERT_EQ(c.Delete(), 0);
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 32 + 6), 2u);
  EXPECT_EQ(Stat32(stat, 48 + 6), 2u);
}

}  // namespace
}  // namespace moldar::engine::testing
