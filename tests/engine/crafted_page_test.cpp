// Pages edited by hand and sealed again with a good checksum (the checksum
// is no secret): the engine must check what it reads before it uses it,
// and every walk must end. And a key walk that meets a damaged leaf goes
// on past it, as the steps do.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "engine/byte_io.h"
#include "engine/integrity.h"
#include "engine/page_format.h"
#include "engine_test_support.h"
#include "forked_child.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kPage = 1024;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint8_t* PageAt(std::vector<uint8_t>& file, uint32_t page) { return file.data() + static_cast<size_t>(page) * kPage; }
uint32_t PageCount(const std::vector<uint8_t>& file) { return static_cast<uint32_t>(file.size() / kPage); }

// Leaves of key 0 in file order of their links, from the first one.
std::vector<uint32_t> LeafChain(std::vector<uint8_t>& file) {
  std::vector<uint32_t> chain;
  for (uint32_t p = 1; p < PageCount(file); ++p) {
    const uint8_t* page = PageAt(file, p);
    if (page[12] == 5 && page[24] == 0 && Load32(page + 28) == 0) chain.push_back(p);
  }
  while (!chain.empty() && chain.size() < PageCount(file)) {
    const uint32_t next = Load32(PageAt(file, chain.back()) + 32);
    if (next == 0) break;
    chain.push_back(next);
  }
  return chain;
}

std::vector<uint8_t> Rec(int32_t id, size_t length) {
  std::vector<uint8_t> r(length, static_cast<uint8_t>('a' + id % 26));
  std::memcpy(r.data(), &id, 4);
  return r;
}

std::string FileOfRecords(const TempDir& dir, int32_t n, bool variable) {
  const std::string path = dir.File("f.dat");
  FileLayout s(24, kPage, variable ? RM_FILE_VARIABLE_LENGTH : 0);
  s.Key({{1, 4, kExt | RM_KEY_MODIFIABLE, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s), 0);
  Client c;
  EXPECT_EQ(c.Open(path), 0);
  for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(c.Insert(Rec(i, variable ? 24 + 60 + i % 50 : 24)), 0);
  EXPECT_EQ(c.Close(), 0);
  return path;
}

// Every call of a walk by key 0 from the first record: what it answered.
struct KeyWalk {
  std::set<int32_t> ids;
  int errors = 0;
  int calls = 0;
  int16_t last = 0;
};

KeyWalk WalkByKey(const std::string& path, int limit) {
  KeyWalk w;
  Client c;
  EXPECT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); w.calls < limit; s = c.Get(RM_OP_GET_NEXT, 0)) {
    ++w.calls;
    w.last = s;
    if (s == RM_STATUS_END_OF_FILE) break;
    if (s == RM_STATUS_IO_ERROR) {
      ++w.errors;
      continue;
    }
    EXPECT_EQ(s, 0);
    if (s != 0) break;
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    EXPECT_TRUE(w.ids.insert(id).second) << "record " << id << " came twice";
  }
  return w;
}

TEST(EngineCraftedPages, AResealedVariablePageWithAHugeFragmentDoesNotOverflowOnTheNextWrite) {
  TempDir dir;
  const std::string path = FileOfRecords(dir, 40, true);
  std::vector<uint8_t> file = ReadBytes(path);
  const uint32_t avail = Load32(PageAt(file, 0) + 72);  // a variable page with free space
  ASSERT_NE(avail, 0u);
  uint8_t* p = PageAt(file, avail);
  ASSERT_EQ(p[12], 4);
  Store16(p + 36 + 2, 0xFFF0);  // the first fragment's length
  Store16(p + 28, 40);          // and the lowest offset low enough that a write compacts
  SealPage(p, kPage, avail);
  WriteBytes(path, file);
  const pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    const int16_t s = c.Insert(Rec(1000, 24 + 200));
    return s == RM_STATUS_IO_ERROR ? 0 : 10 + s % 50;
  });
  EXPECT_EQ(Wait(child), 0);  // status 2, not a crash
}

TEST(EngineCraftedPages, ForgedLeafLinksNeverMakeAKeyWalkGoOnForever) {
  struct Case {
    const char* name;
    int target;  // which leaf the forged link points back to: -1 itself, otherwise the chain's index
  };
  for (const Case& k : {Case{"to itself", -1}, Case{"back to the first leaf", 0}}) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const std::string path = FileOfRecords(dir, 600, false);
    std::vector<uint8_t> file = ReadBytes(path);
    const std::vector<uint32_t> chain = LeafChain(file);
    ASSERT_GE(chain.size(), 4u);
    const uint32_t forged = chain[2];
    Store32(PageAt(file, forged) + 32, k.target < 0 ? forged : chain[static_cast<size_t>(k.target)]);
    SealPage(PageAt(file, forged), kPage, forged);
    WriteBytes(path, file);
    const KeyWalk w = WalkByKey(path, 2000);
    EXPECT_EQ(w.last, RM_STATUS_END_OF_FILE);
    EXPECT_EQ(w.errors, 1);
    EXPECT_EQ(w.ids.size(), 600u);  // the tree's own order leads past the forged link
  }
}

TEST(EngineCraftedPages, AKeyWalkGoesOnPastADamagedLeaf) {
  TempDir dir;
  const std::string path = FileOfRecords(dir, 600, false);
  std::vector<uint8_t> file = ReadBytes(path);
  const std::vector<uint32_t> chain = LeafChain(file);
  ASSERT_GE(chain.size(), 5u);
  const uint16_t lost = Load16(PageAt(file, chain[2]) + 26);
  PageAt(file, chain[2])[100] ^= 0x5A;  // its checksum fails now
  WriteBytes(path, file);
  const KeyWalk w = WalkByKey(path, 2000);
  EXPECT_EQ(w.last, RM_STATUS_END_OF_FILE);
  EXPECT_EQ(w.errors, 1);
  EXPECT_EQ(w.ids.size(), 600u - lost);
  EXPECT_TRUE(w.ids.count(600));
}

// Cuts of a file of 600 records: the edges of a page, and cuts anywhere
// past the header and the definition (a seeded spread, the same each run).
std::vector<size_t> Cuts() {
  std::vector<size_t> cuts = {1, kPage - 1, kPage, kPage + 1, 3 * kPage + 100};
  uint32_t x = 12345;
  for (int i = 0; i < 25; ++i) {
    x = x * 1103515245u + 12345u;
    cuts.push_back(1 + (x >> 8) % (20 * kPage));
  }
  return cuts;
}

TEST(EngineTruncatedFiles, AFileCutShortOpensReadOnlyWithThePagesThatAreThere) {
  TempDir dir;
  const std::vector<uint8_t> whole = ReadBytes(FileOfRecords(dir, 600, false));
  for (size_t cut : Cuts()) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> file = whole;
    const std::string path = dir.File("cut" + std::to_string(cut) + ".dat");
    ASSERT_LT(cut + 3 * kPage, file.size());
    const size_t kept = file.size() - cut;
    // The records in the pages that are still whole.
    size_t intact = 0;
    for (uint32_t p = 1; (p + 1) * size_t{kPage} <= kept; ++p) {
      if (PageAt(file, p)[12] == 3) intact += Load16(PageAt(file, p) + 26);
    }
    const bool short_of_pages = kept < size_t{Load32(PageAt(file, 0) + 48)} * kPage;
    file.resize(kept);
    WriteBytes(path, file);
    if (short_of_pages) {
      Client writer;
      EXPECT_EQ(writer.Open(path), RM_STATUS_IO_ERROR);  // never written into
    }
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
    size_t reached = 0;
    int16_t s = c.Call(RM_OP_STEP_FIRST);
    for (int calls = 0; s != RM_STATUS_END_OF_FILE && calls < 2000; ++calls) {
      if (s == 0) ++reached;
      s = c.Call(RM_OP_STEP_NEXT);
    }
    EXPECT_EQ(s, RM_STATUS_END_OF_FILE);
    EXPECT_EQ(reached, intact);
    EXPECT_GT(reached, 0u);
  }
}

// Every record by key 0 and step by step, read-only: how many each reached.
std::pair<size_t, size_t> ReadEverything(const std::string& path) {
  Client c;
  EXPECT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
  size_t by_key = 0, by_step = 0;
  for (int16_t s = c.Call(RM_OP_GET_FIRST); s == 0; s = c.Call(RM_OP_GET_NEXT)) ++by_key;
  for (int16_t s = c.Call(RM_OP_STEP_FIRST); s == 0; s = c.Call(RM_OP_STEP_NEXT)) ++by_step;
  return {by_key, by_step};
}

TEST(EngineDamagedHeader, ADamagedHeaderOrDefinitionPageIsReadFromItsCopy) {
  TempDir dir;
  const std::vector<uint8_t> whole = ReadBytes(FileOfRecords(dir, 600, false));
  ASSERT_EQ(Load32(PageAt(const_cast<std::vector<uint8_t>&>(whole), 0) + 76), 2u);  // page 0 and one definition page
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"a byte of page 0", [](std::vector<uint8_t>& f) { PageAt(f, 0)[200] ^= 0x40; }},
      {"page 0 zeroed", [](std::vector<uint8_t>& f) { std::memset(PageAt(f, 0), 0, kPage); }},
      {"the definition page", [](std::vector<uint8_t>& f) { PageAt(f, 1)[300] ^= 0x01; }},
      {"page 0 and the definition page",
       [](std::vector<uint8_t>& f) {
         std::memset(PageAt(f, 0), 0xEE, kPage);
         PageAt(f, 1)[40] ^= 0x10;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = whole;
    c.spoil(file);
    const std::string path = dir.File(std::string("spoilt-") + std::to_string(&c - cases) + ".dat");
    WriteBytes(path, file);
    EXPECT_EQ(ReadEverything(path), std::make_pair(size_t{600}, size_t{600}));
    // Never written into: the damage stays for whoever looks at it.
    Client writer;
    EXPECT_EQ(writer.Open(path), RM_STATUS_IO_ERROR);
  }
  // Both copies of page 0 gone: not to be opened.
  std::vector<uint8_t> file = whole;
  PageAt(file, 0)[200] ^= 0x40;
  PageAt(file, 2)[200] ^= 0x40;
  const std::string path = dir.File("both.dat");
  WriteBytes(path, file);
  Client c;
  EXPECT_NE(c.Open(path, RM_MODE_READ_ONLY), 0);
}

TEST(EngineDamagedHeader, TheCopiesFollowEveryCommit) {
  TempDir dir;
  const std::string path = FileOfRecords(dir, 50, false);
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    for (int32_t i = 51; i <= 80; ++i) ASSERT_EQ(c.Insert(Rec(i, 24)), 0);
    ASSERT_EQ(c.Call(RM_OP_GET_FIRST), 0);
    ASSERT_EQ(c.Call(RM_OP_DELETE), 0);
    ASSERT_EQ(c.Close(), 0);
  }
  std::vector<uint8_t> file = ReadBytes(path);
  // The copy holds page 0's values as of the last commit.
  EXPECT_EQ(std::memcmp(PageAt(file, 0) + 24, PageAt(file, 2) + 24, kPage - 24), 0);
  std::memset(PageAt(file, 0), 0, kPage);
  WriteBytes(path, file);
  EXPECT_EQ(ReadEverything(path), std::make_pair(size_t{79}, size_t{79}));
}

TEST(EngineDamagedHeader, AFileMadeBeforeTheCopiesStillOpensAndIsWritten) {
  TempDir dir;
  const std::string made = dir.File("new.dat");
  FileLayout layout(24, kPage);
  layout.Key({{1, 4, kExt | RM_KEY_MODIFIABLE, RM_TYPE_INTEGER}});
  ASSERT_EQ(CreateFile(made, layout), 0);
  // The same empty file as it was made before: page 0 and the definition
  // page only, no copies.
  std::vector<uint8_t> file = ReadBytes(made);
  ASSERT_EQ(file.size(), 4u * kPage);
  file.resize(2 * kPage);
  Store32(PageAt(file, 0) + 48, 2);  // page count
  Store32(PageAt(file, 0) + 52, 2);  // allocated pages
  Store32(PageAt(file, 0) + 76, 0);  // no copies
  SealPage(PageAt(file, 0), kPage, 0);
  const std::string path = dir.File("old.dat");
  WriteBytes(path, file);
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    for (int32_t i = 1; i <= 300; ++i) ASSERT_EQ(c.Insert(Rec(i, 24)), 0);
    ASSERT_EQ(c.Close(), 0);
  }
  EXPECT_EQ(ReadEverything(path), std::make_pair(size_t{300}, size_t{300}));
  file = ReadBytes(path);
  EXPECT_EQ(Load32(PageAt(file, 0) + 76), 0u);
  for (uint32_t p = 0; p < PageCount(file); ++p) EXPECT_NE(PageAt(file, p)[12], 8) << p;
  IntegrityReport report;
  EXPECT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.problems.empty()) << report.Summary();
}

}  // namespace
}  // namespace moldar::engine::testing
