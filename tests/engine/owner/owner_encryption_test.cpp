// The encrypting access modes: the raw file holds none of the records'
// bytes and not the owner name, only its verifier; the right owner reads
// everything back; another key cannot decrypt; Clear Owner decrypts.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "engine/owner_key.h"
#include "engine/page_format.h"
#include "engine/schema_change.h"
#include "engine/wide_page_cipher.h"
#include "owner_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr char kOwner[] = "s3cr!tOw";

// Variable-length records carry the marker in their variable part too.
std::vector<uint8_t> Record(int32_t id, bool variable) {
  std::vector<uint8_t> r = MarkedRecord(id, "grp" + std::to_string(id % 5));
  if (variable) {
    const std::string tail = std::string("tail:") + kMarker + std::string(id % 300, 'v');
    r.insert(r.end(), tail.begin(), tail.end());
  }
  return r;
}

struct FileKind {
  const char* name;
  uint16_t page_size;
  uint16_t flags;
  int records;
};

const FileKind kKinds[] = {
    {"fixed-1024", 1024, 0, 300},
    {"fixed-512", 512, 0, 150},
    {"variable-4096", 4096, RM_FILE_VARIABLE_LENGTH, 200},
    {"compressed-2048", 2048, RM_FILE_VARIABLE_LENGTH | RM_FILE_COMPRESSION, 120},
};

void MakeFile(const std::string& path, const FileKind& kind) {
  FileLayout file_spec(kRecordLength, kind.page_size, kind.flags);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  // The marker is part of a key too: the B+tree pages hold it.
  file_spec.Key({{5, 19, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}, {24, 8, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  OwnerClient c;
  ASSERT_EQ(c.Open(path, "", RM_MODE_ACCELERATED), 0);
  for (int i = 0; i < kind.records; ++i) ASSERT_EQ(c.Insert(Record(i, kind.flags & 1)), 0);
  ASSERT_EQ(c.Close(), 0);
}

// The file of that kind, given the owner with this access mode.
void MakeOwnedFile(const std::string& path, const FileKind& kind, int16_t access) {
  MakeFile(path, kind);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.SetOwner(kOwner, access), 0);
}

void ExpectAllRecords(OwnerClient& c, const FileKind& kind, int extra = 0) {
  std::vector<int32_t> ids = c.Walk(0);
  ASSERT_EQ(ids.size(), static_cast<size_t>(kind.records + extra));
  for (int i = 0; i < kind.records; ++i) {
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0}), 0);
    ASSERT_EQ(c.got, Record(i, kind.flags & 1)) << "record " << i;
  }
  EXPECT_EQ(c.Walk(1).size(), static_cast<size_t>(kind.records + extra));
}

// The owner salt and verifier as the definition page holds them.
void OwnerFields(const std::vector<uint8_t>& raw, uint16_t page_size, std::array<uint8_t, 16>* salt,
                 std::array<uint8_t, 32>* verifier, uint8_t* mode) {
  // The definition record starts after page 1's header; 512-byte pages
  // continue it on page 2.
  std::vector<uint8_t> def;
  for (uint32_t p = 1; p <= (page_size == 512 ? 2u : 1u); ++p) {
    def.insert(def.end(), raw.begin() + p * page_size + kPageHeaderSize, raw.begin() + (p + 1) * page_size);
  }
  *mode = def[654];
  std::memcpy(salt->data(), def.data() + 656, 16);
  std::memcpy(verifier->data(), def.data() + 672, 32);
}

TEST(OwnerEncryption, EncryptedFileHoldsNoPlainRecordAndNoName) {
  TempDir dir;
  for (int16_t access : std::initializer_list<int16_t>{2, 3}) {
    for (const FileKind& kind : kKinds) {
      SCOPED_TRACE(::testing::Message() << kind.name << " access " << access);
      const std::string path = dir.File(std::string(kind.name) + "-" + std::to_string(access) + ".dat");
      MakeFile(path, kind);
      ASSERT_TRUE(Contains(RawBytes(path), kMarker));  // the test can see plain records
      {
        OwnerClient c;
        ASSERT_EQ(c.Open(path), 0);
        ASSERT_EQ(c.SetOwner(kOwner, access), 0);
        // What is written from now on is encrypted as well.
        ASSERT_EQ(c.Insert(Record(kind.records, kind.flags & 1)), 0);
        ExpectWhole(c);
      }
      const std::vector<uint8_t> raw = RawBytes(path);
      EXPECT_FALSE(Contains(raw, kMarker));
      EXPECT_FALSE(Contains(raw, std::string("tail:")));
      EXPECT_FALSE(Contains(raw, std::string(kOwner)));
      std::array<uint8_t, 16> salt;
      std::array<uint8_t, 32> stored;
      uint8_t mode = 0;
      OwnerFields(raw, kind.page_size, &salt, &stored, &mode);
      EXPECT_EQ(mode, access);
      OwnerName name;
      const uint16_t n = sizeof kOwner - 1;
      ASSERT_TRUE(name.Take(reinterpret_cast<const uint8_t*>(kOwner), &n));
      std::array<uint8_t, 32> verifier;
      ASSERT_EQ(OwnerVerifier(name, salt, kOwnerKdfArgon2id19M, &verifier), 0);
      EXPECT_EQ(verifier, stored);
      EXPECT_TRUE(Contains(raw, verifier.data(), verifier.size()));

      OwnerClient c;
      ASSERT_EQ(c.Open(path, kOwner), 0);
      ExpectAllRecords(c, kind, 1);
      ExpectWhole(c);
    }
  }
}

TEST(OwnerEncryption, ClearOwnerDecryptsEveryPage) {
  TempDir dir;
  const FileKind& kind = kKinds[2];
  const std::string path = dir.File("clear.dat");
  ASSERT_NO_FATAL_FAILURE(MakeOwnedFile(path, kind, 2));
  ASSERT_FALSE(Contains(RawBytes(path), kMarker));
  {
    OwnerClient c;
    ASSERT_EQ(c.Open(path, kOwner), 0);
    ASSERT_EQ(c.ClearOwner(), 0);
    ASSERT_EQ(c.Insert(Record(kind.records, true)), 0);
    ExpectWhole(c);
  }
  // Every page is plain again: the file opens for anyone, and a fresh
  // read of every page needs no key.
  const std::vector<uint8_t> raw = RawBytes(path);
  EXPECT_TRUE(Contains(raw, kMarker));
  for (size_t p = 0; p + kind.page_size <= raw.size(); p += kind.page_size) {
    EXPECT_EQ(raw[p + kPageFlags] & kPageFlagEncrypted, 0) << "page " << p / kind.page_size;
  }
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  ExpectAllRecords(c, kind, 1);
}

// Only the file's data key turns its pages back into records: the key
// opened with the owner does, any other does not, and a mode-2 file gives
// its key to nobody without the name.
TEST(OwnerEncryption, AnotherKeyCannotDecrypt) {
  TempDir dir;
  const FileKind& kind = kKinds[0];
  const std::string path = dir.File("key.dat");
  ASSERT_NO_FATAL_FAILURE(MakeOwnedFile(path, kind, 2));
  const std::vector<uint8_t> raw = RawBytes(path);
  OwnerClient wrong;
  EXPECT_EQ(wrong.Open(path, "s3cr!tOW"), RM_STATUS_INVALID_OWNER);

  OwnerClient c;
  ASSERT_EQ(c.Open(path, kOwner), 0);
  std::shared_ptr<RecordFile> f = Engine::Get().FileOf(c.block);
  ASSERT_TRUE(f);
  PageCipher* right = SchemaChange::CipherOf(*f);
  ASSERT_NE(right, nullptr);
  DataKey other;
  std::mt19937 rng(5);
  for (size_t i = 0; i < other.size(); ++i) other.data()[i] = static_cast<uint8_t>(rng());
  WidePageCipher guess(other);
  DataKey unwrapped;
  EXPECT_EQ(ReadingKey(f->Def().owner, f->Salt(), &unwrapped), RM_STATUS_INVALID_OWNER);

  int data_pages = 0;
  for (size_t off = 0; off + kind.page_size <= raw.size(); off += kind.page_size) {
    const uint32_t page = static_cast<uint32_t>(off / kind.page_size);
    if (raw[off + kPageTypeOffset] != kPageData) continue;
    ++data_pages;
    ASSERT_NE(raw[off + kPageFlags] & kPageFlagEncrypted, 0);
    std::vector<uint8_t> a(raw.begin() + off, raw.begin() + off + kind.page_size), b = a;
    right->Decrypt(page, a.data(), a.size());
    guess.Decrypt(page, b.data(), b.size());
    EXPECT_TRUE(Contains(a, kMarker)) << "page " << page;
    EXPECT_FALSE(Contains(b, kMarker)) << "page " << page;
  }
  EXPECT_GT(data_pages, 10);
}

// The sealed data key is bound to the access mode: a file whose mode byte
// is changed from 2 to 3 (and its page checksum made good again) does not
// open for a reader without the name.
TEST(OwnerEncryption, ChangedAccessModeDoesNotOpenTheKey) {
  TempDir dir;
  const FileKind& kind = kKinds[0];
  const std::string path = dir.File("mode.dat");
  ASSERT_NO_FATAL_FAILURE(MakeOwnedFile(path, kind, 2));
  std::vector<uint8_t> raw = RawBytes(path);
  uint8_t* page = raw.data() + kind.page_size;
  ASSERT_EQ(page[kPageHeaderSize + 654], 2);
  page[kPageHeaderSize + 654] = 3;
  SealPage(page, kind.page_size, 1);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  }
  OwnerClient c;
  EXPECT_EQ(c.Open(path), RM_STATUS_INVALID_OWNER);
  EXPECT_EQ(c.Open(path, kOwner), RM_STATUS_INVALID_OWNER);
}

// Mode 3 lets anyone read, so its key opens without the name; the raw
// file is encrypted all the same.
TEST(OwnerEncryption, ReadOnlyEncryptReadsWithoutOwner) {
  TempDir dir;
  const FileKind& kind = kKinds[0];
  const std::string path = dir.File("ro3.dat");
  ASSERT_NO_FATAL_FAILURE(MakeOwnedFile(path, kind, 3));
  EXPECT_FALSE(Contains(RawBytes(path), kMarker));
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  ExpectAllRecords(c, kind);
  EXPECT_EQ(c.Insert(Record(999, false)), RM_STATUS_ACCESS_DENIED);
}

// Modes 0 and 1 protect access only: the records stay as they were.
TEST(OwnerEncryption, NonEncryptingModesLeaveRecordsAsTheyAre) {
  TempDir dir;
  for (int16_t access : std::initializer_list<int16_t>{0, 1}) {
    const std::string path = dir.File("plain" + std::to_string(access) + ".dat");
    MakeFile(path, kKinds[0]);
    {
      OwnerClient c;
      ASSERT_EQ(c.Open(path), 0);
      ASSERT_EQ(c.SetOwner(kOwner, access), 0);
    }
    const std::vector<uint8_t> raw = RawBytes(path);
    EXPECT_TRUE(Contains(raw, kMarker));
    EXPECT_FALSE(Contains(raw, std::string(kOwner)));
  }
}

// A file larger than one conversion batch is encrypted in several commits
// and comes out whole; a supplemental index built on it is encrypted too.
TEST(OwnerEncryption, LargeFileInSeveralCommitsWithAnIndex) {
  TempDir dir;
  const FileKind kind = {"large", 512, 0, 2500};
  const std::string path = dir.File("large.dat");
  MakeFile(path, kind);
  ASSERT_GT(RawBytes(path).size(), 600u * 512);
  {
    OwnerClient c;
    ASSERT_EQ(c.Open(path), 0);
    ASSERT_EQ(c.SetOwner(kOwner, 2), 0);
    ASSERT_EQ(c.AddIndex(SegmentSpecs({{5, 19, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}})), 0);
    ExpectWhole(c);
  }
  EXPECT_FALSE(Contains(RawBytes(path), kMarker));
  OwnerClient c;
  ASSERT_EQ(c.Open(path, kOwner), 0);
  ExpectAllRecords(c, kind);
  EXPECT_EQ(c.Walk(2).size(), static_cast<size_t>(kind.records));
  ExpectWhole(c);
}

// A write that fails half-way through the encryption stops it there: the
// owner is set, the file reads and writes (pages of both kinds), and the
// next open for writing encrypts the rest.
TEST(OwnerEncryption, EncryptionStoppedHalfWayGoesOnAtTheNextOpen) {
  // A writer alone leaves the pages of its commits for later; one that
  // shares the file writes them at once: stop each half-way.
  const EngineSettings saved = Engine::Get().Settings();
  for (size_t deferred_pages : {saved.deferred_pages, size_t{0}}) {
    SCOPED_TRACE(deferred_pages ? "pages left for later" : "pages written at once");
    EngineSettings settings = saved;
    settings.deferred_pages = deferred_pages;
    Engine::Get().SetSettings(settings);
    TempDir dir;
    const FileKind kind = {"halfway", 512, 0, 2500};
    const std::string base = dir.File("base.dat");
    MakeFile(base, kind);
    FaultEnv fault(DefaultEnv());
    Engine::Get().SetEnv(&fault);
    // How many writes does a whole encryption make?
    const std::string counted = dir.File("counted.dat");
    std::filesystem::copy_file(base, counted);
    uint64_t writes = 0;
    {
      OwnerClient c;
      ASSERT_EQ(c.Open(counted), 0);
      fault.ResetCounters();
      ASSERT_EQ(c.SetOwner(kOwner, 2), 0);
      writes = fault.Writes();
    }
    ASSERT_GT(writes, 3u);  // the frames of several commits at least
    bool stopped = false;
    for (uint64_t k = writes / 2; k < writes && !stopped; ++k) {
      const std::string path = dir.File("stopped" + std::to_string(k) + ".dat");
      std::filesystem::copy_file(base, path);
      OwnerClient c;
      ASSERT_EQ(c.Open(path), 0);
      fault.ResetCounters();
      fault.FailWriteAt(k);
      const int16_t s = c.SetOwner(kOwner, 2);
      fault.FailWriteAt(0);
      if (s == 0) continue;
      std::shared_ptr<RecordFile> f = Engine::Get().FileOf(c.block);
      ASSERT_TRUE(f);
      const bool owned = f->Def().owner.mode == 2;
      f.reset();
      if (!owned) continue;  // the failure came before the owner
      stopped = true;
      EXPECT_EQ(s, RM_STATUS_IO_ERROR);
      EXPECT_EQ(c.SetOwner(kOwner, 2), RM_STATUS_OWNER_ALREADY_SET);
      ExpectAllRecords(c, kind);
      ASSERT_EQ(c.Insert(Record(kind.records, false)), 0);
      ExpectWhole(c);
      ASSERT_EQ(c.Close(), 0);
      EXPECT_TRUE(Contains(RawBytes(path), kMarker));  // not all of it is encrypted yet
      {
        OwnerClient reader;  // reading only: the rest waits
        ASSERT_EQ(reader.Open(path, kOwner, RM_MODE_READ_ONLY), 0);
        ExpectAllRecords(reader, kind, 1);
      }
      EXPECT_TRUE(Contains(RawBytes(path), kMarker));
      ASSERT_EQ(c.Open(path, kOwner), 0);
      ExpectAllRecords(c, kind, 1);
      ExpectWhole(c);
      ASSERT_EQ(c.Close(), 0);
      EXPECT_FALSE(Contains(RawBytes(path), kMarker));
    }
    Engine::Get().SetEnv(nullptr);
    EXPECT_TRUE(stopped) << "no failed write fell after the first commit";
  }
  Engine::Get().SetSettings(saved);
}

}  // namespace
}  // namespace moldar::engine::testing
