// Damaged files: a page whose checksum fails gives status 2 for what lives
// on it, and everything else stays readable, so that a walk through
// physical order saves every intact record.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "engine/engine.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kPage = 512;
constexpr uint16_t kRecordLength = 100;

std::vector<uint8_t> Record(int32_t id) {
  std::vector<uint8_t> r(kRecordLength, static_cast<uint8_t>('a' + id % 26));
  std::memcpy(r.data(), &id, 4);
  return r;
}

int32_t IdOf(const std::vector<uint8_t>& r) {
  int32_t id;
  std::memcpy(&id, r.data(), 4);
  return id;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Walk {
  std::multiset<int32_t> saved;  // ids of the records read
  int errors = 0;                // steps that answered 2
};

// Steps through physical order from the first record to the end; between()
// runs after every step with the number of steps so far.
Walk WalkPhysical(Client& c, const std::function<void(int)>& between = {}) {
  Walk w;
  int steps = 0;
  for (int16_t s = c.Get(RM_OP_STEP_FIRST, 0); s != RM_STATUS_END_OF_FILE; s = c.Get(RM_OP_STEP_NEXT, 0)) {
    if (s == 0) {
      EXPECT_EQ(c.got, Record(IdOf(c.got)));
      w.saved.insert(IdOf(c.got));
    } else {
      EXPECT_EQ(s, RM_STATUS_IO_ERROR);
      ++w.errors;
    }
    if (between) between(++steps);
    if (w.saved.size() + w.errors > 100000) {
      ADD_FAILURE() << "the walk does not end";
      break;
    }
  }
  return w;
}

class Damage : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("damaged.dat");
    FileLayout file_spec(kRecordLength, kPage);
    file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
    ASSERT_EQ(CreateFile(path_, file_spec), 0);
    Client c;
    ASSERT_EQ(c.Open(path_, RM_MODE_ACCELERATED), 0);
    for (int32_t id = 0; id < 300; ++id) {
      ASSERT_EQ(c.Insert(Record(id)), 0);
      uint32_t address = 0;
      ASSERT_EQ(c.Position(&address), 0);
      page_of_[id] = address / kPage;
    }
    ASSERT_EQ(c.Close(), 0);
  }

  // Flips bytes in the middle of a page.
  void Spoil(uint32_t page) {
    std::vector<uint8_t> bytes = ReadFile(path_);
    ASSERT_LT((page + 1) * kPage, bytes.size() + 1);
    for (int i = 0; i < 3; ++i) bytes[page * kPage + kPage / 2 + i] ^= 0x5A;
    WriteFile(path_, bytes);
  }

  // Pages of a type, found in the raw file.
  std::vector<uint32_t> PagesOfType(uint8_t type) {
    std::vector<uint8_t> bytes = ReadFile(path_);
    std::vector<uint32_t> pages;
    for (uint32_t p = 0; (p + 1) * kPage <= bytes.size(); ++p) {
      if (bytes[p * kPage + 12] == type) pages.push_back(p);
    }
    return pages;
  }

  TempDir dir_;
  std::string path_;
  std::map<int32_t, uint32_t> page_of_;
};

TEST_F(Damage, DataPageGivesStatus2ForItsRecordsOnly) {
  const uint32_t bad = page_of_[150];
  std::set<int32_t> lost;
  for (auto& [id, page] : page_of_) {
    if (page == bad) lost.insert(id);
  }
  ASSERT_FALSE(lost.empty());
  Spoil(bad);
  Client c;
  ASSERT_EQ(c.Open(path_, RM_MODE_READ_ONLY), 0);
  // By key: the records on the page give 2, the others are there.
  for (int32_t id = 0; id < 300; ++id) {
    std::vector<uint8_t> key(4);
    std::memcpy(key.data(), &id, 4);
    const int16_t s = c.Get(RM_OP_GET_EQUAL, 0, key);
    if (lost.count(id)) {
      EXPECT_EQ(s, RM_STATUS_IO_ERROR) << id;
    } else {
      ASSERT_EQ(s, 0) << id;
      EXPECT_EQ(c.got, Record(id));
    }
  }
  // Along the key path the damaged records are skipped over with status 2.
  int read = 0, errors = 0;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s != RM_STATUS_END_OF_FILE; s = c.Get(RM_OP_GET_NEXT, 0)) {
    if (s == 0)
      ++read;
    else if (s == RM_STATUS_IO_ERROR)
      ++errors;
    else
      FAIL() << "status " << s;
    ASSERT_LT(read + errors, 1000);
  }
  EXPECT_EQ(read, 300 - static_cast<int>(lost.size()));
  EXPECT_EQ(errors, static_cast<int>(lost.size()));
  // A walk in physical order, the way Recover makes it, saves the rest.
  std::set<int32_t> saved;
  errors = 0;
  for (int16_t s = c.Get(RM_OP_STEP_FIRST, 0); s != RM_STATUS_END_OF_FILE; s = c.Get(RM_OP_STEP_NEXT, 0)) {
    if (s == 0) {
      saved.insert(IdOf(c.got));
    } else {
      ASSERT_EQ(s, RM_STATUS_IO_ERROR);
      ++errors;
    }
    ASSERT_LT(saved.size() + errors, 1000u);
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(saved.size(), 300 - lost.size());
  for (int32_t id : lost) EXPECT_EQ(saved.count(id), 0u);
  // Backwards too.
  saved.clear();
  for (int16_t s = c.Get(RM_OP_STEP_LAST, 0); s != RM_STATUS_END_OF_FILE; s = c.Get(RM_OP_STEP_PREVIOUS, 0)) {
    if (s == 0) saved.insert(IdOf(c.got));
    ASSERT_LT(saved.size(), 1000u);
  }
  EXPECT_EQ(saved.size(), 300 - lost.size());
  std::vector<uint8_t> stat;
  EXPECT_EQ(c.Stat(&stat), 0);
}

TEST_F(Damage, WalkThatReadsAheadOverDamagedPagesSavesTheRest) {
  // Two neighbouring data pages in the middle of the file, met first by a
  // walk that reads the pages after each one it misses in the same read.
  const uint32_t bad = page_of_[150];
  std::set<int32_t> lost;
  for (auto& [id, page] : page_of_) {
    if (page == bad || page == bad + 1) lost.insert(id);
  }
  ASSERT_GT(lost.size(), page_of_.size() / 100);
  Spoil(bad);
  Spoil(bad + 1);
  Client c;
  ASSERT_EQ(c.Open(path_, RM_MODE_READ_ONLY), 0);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass runs on the pages now cached
    const Walk w = WalkPhysical(c);
    EXPECT_EQ(w.errors, 2) << pass;
    EXPECT_EQ(w.saved.size(), page_of_.size() - lost.size()) << pass;
    for (auto& [id, page] : page_of_) EXPECT_EQ(w.saved.count(id), lost.count(id) ? 0u : 1u) << id;
  }
}

TEST_F(Damage, WalkThroughAFileManyTimesTheCacheSizeMissesNothing) {
  // A walk through a file far larger than the cache reuses the frames of
  // the pages behind it; the pages a second handle reads at random in
  // between, and two damaged pages, must not make it lose or repeat one.
  constexpr int32_t kWalkRecords = 24000;  // over 6,000 pages
  {
    Client c;
    ASSERT_EQ(c.Open(path_, RM_MODE_ACCELERATED), 0);
    for (int32_t id = 300; id < kWalkRecords; ++id) {
      ASSERT_EQ(c.Insert(Record(id)), 0);
      uint32_t address = 0;
      ASSERT_EQ(c.Position(&address), 0);
      page_of_[id] = address / kPage;
    }
    ASSERT_EQ(c.Close(), 0);
  }
  const uint32_t bad = page_of_[kWalkRecords / 2];
  std::set<int32_t> lost;
  for (auto& [id, page] : page_of_) {
    if (page == bad || page == bad + 1) lost.insert(id);
  }
  Spoil(bad);
  Spoil(bad + 1);
  const EngineSettings before = Engine::Get().Settings();
  EngineSettings small = before;
  small.cache_bytes = 512 * 1024;  // 1,024 pages
  Engine::Get().SetSettings(small);
  Client walk, probe;
  ASSERT_EQ(walk.Open(path_, RM_MODE_READ_ONLY), 0);
  ASSERT_EQ(probe.Open(path_, RM_MODE_READ_ONLY), 0);
  for (int pass = 0; pass < 2; ++pass) {
    const Walk w = WalkPhysical(walk, [&](int steps) {
      if (steps % 50 != 0) return;
      const int32_t id = (steps * 7919) % kWalkRecords;
      std::vector<uint8_t> key(4);
      std::memcpy(key.data(), &id, 4);
      EXPECT_EQ(probe.Get(RM_OP_GET_EQUAL, 0, key), lost.count(id) ? RM_STATUS_IO_ERROR : 0) << id;
    });
    EXPECT_EQ(w.errors, 2) << pass;
    EXPECT_EQ(w.saved.size(), page_of_.size() - lost.size()) << pass;
    for (auto& [id, page] : page_of_) EXPECT_EQ(w.saved.count(id), lost.count(id) ? 0u : 1u) << id;
  }
  walk.Close();
  probe.Close();
  Engine::Get().SetSettings(before);
}

TEST_F(Damage, IndexPageLeavesPhysicalOrderWhole) {
  std::vector<uint32_t> leaves = PagesOfType(5);
  ASSERT_GT(leaves.size(), 2u);
  Spoil(leaves[leaves.size() / 2]);
  Client c;
  ASSERT_EQ(c.Open(path_, RM_MODE_READ_ONLY), 0);
  // A damaged page might have held records: the walk says so once (2) and
  // goes on; every record is saved.
  std::set<int32_t> saved;
  int errors = 0;
  for (int16_t s = c.Get(RM_OP_STEP_FIRST, 0); s != RM_STATUS_END_OF_FILE; s = c.Get(RM_OP_STEP_NEXT, 0)) {
    if (s == RM_STATUS_IO_ERROR) {
      ++errors;
    } else {
      ASSERT_EQ(s, 0);
      saved.insert(IdOf(c.got));
    }
    ASSERT_LT(saved.size() + errors, 1000u);
  }
  EXPECT_EQ(saved.size(), 300u);
  EXPECT_EQ(errors, 1);
  // Keys on other leaves are still found.
  int found = 0;
  for (int32_t id = 0; id < 300; ++id) {
    std::vector<uint8_t> key(4);
    std::memcpy(key.data(), &id, 4);
    const int16_t s = c.Get(RM_OP_GET_EQUAL, 0, key);
    ASSERT_TRUE(s == 0 || s == RM_STATUS_IO_ERROR || s == RM_STATUS_KEY_NOT_FOUND) << s;
    found += s == 0;
  }
  EXPECT_GT(found, 200);
}

TEST_F(Damage, FilesThatCannotBeOpened) {
  Client c;
  // The header page.
  Spoil(0);
  EXPECT_EQ(c.Open(path_), RM_STATUS_IO_ERROR);
  // Not one of ours, empty, a directory, missing.
  const std::string text = dir_.File("notes.txt");
  WriteFile(text, std::vector<uint8_t>(2000, 'x'));
  EXPECT_EQ(c.Open(text), RM_STATUS_NOT_A_RECORD_FILE);
  const std::string empty = dir_.File("empty.dat");
  WriteFile(empty, {});
  EXPECT_EQ(c.Open(empty), RM_STATUS_NOT_A_RECORD_FILE);
  EXPECT_EQ(c.Open(dir_.Path()), RM_STATUS_INVALID_FILE_NAME);
  EXPECT_EQ(c.Open(dir_.File("missing.dat")), RM_STATUS_FILE_NOT_FOUND);
  // Cut short: its header names pages the file no longer has.
  const std::string cut = dir_.File("cut.dat");
  std::vector<uint8_t> bytes = ReadFile(path_);
  FileLayout file_spec(kRecordLength, kPage);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  ASSERT_EQ(CreateFile(cut, file_spec), 0);
  {
    Client w;
    ASSERT_EQ(w.Open(cut), 0);
    for (int32_t id = 0; id < 50; ++id) ASSERT_EQ(w.Insert(Record(id)), 0);
    ASSERT_EQ(w.Close(), 0);
  }
  bytes = ReadFile(cut);
  bytes.resize(bytes.size() / 2);
  WriteFile(cut, bytes);
  EXPECT_EQ(c.Open(cut), RM_STATUS_IO_ERROR);
}

}  // namespace
}  // namespace moldar::engine::testing
