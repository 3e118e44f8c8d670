// Reads through the file's read-only view: what reaches the caller while
// another process writes the file, cuts it or grows it, and when the view
// cannot be made at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine_test_support.h"
#include "forked_child.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kLength = 200;

// A record whose bytes after the id and version all follow from them: a
// record read half before and half after a writer's change shows.
std::vector<uint8_t> Versioned(int32_t id, int32_t version) {
  std::vector<uint8_t> r(kLength);
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &version, 4);
  for (size_t k = 8; k < kLength; ++k) r[k] = static_cast<uint8_t>(id * 31 + version * 7 + static_cast<int>(k));
  return r;
}

int32_t IdOf(const std::vector<uint8_t>& r) {
  int32_t v;
  std::memcpy(&v, r.data(), 4);
  return v;
}

int32_t VersionOf(const std::vector<uint8_t>& r) {
  int32_t v;
  std::memcpy(&v, r.data() + 4, 4);
  return v;
}

int16_t Tx(int16_t op) {
  uint8_t block[128] = {}, data[8] = {}, key[8] = {};
  uint16_t len = 0;
  return RecordManagerCall(op, block, data, &len, key, sizeof key, 0);
}

bool Whole(const std::vector<uint8_t>& r) { return r.size() == kLength && r == Versioned(IdOf(r), VersionOf(r)); }

std::string NewFile(const TempDir& dir, const char* name, int32_t records) {
  const std::string path = dir.File(name);
  FileLayout s(kLength, 4096);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s), 0);
  Client c;
  EXPECT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
  for (int32_t id = 0; id < records; ++id) EXPECT_EQ(c.Insert(Versioned(id, 0)), 0);
  EXPECT_EQ(c.Close(), 0);
  return path;
}

// Every record in physical order; statuses other than 0 and end of file in
// *errors (the walk goes on past a damaged page, as the steps do).
std::vector<std::vector<uint8_t>> Walk(Client& c, std::vector<int16_t>* errors = nullptr) {
  std::vector<std::vector<uint8_t>> out;
  int16_t s = c.Get(RM_OP_STEP_FIRST, 0);
  for (int guard = 0; s != RM_STATUS_END_OF_FILE && guard < 1000000; ++guard) {
    if (s == 0) {
      out.push_back(c.got);
    } else if (errors) {
      errors->push_back(s);
    }
    if (s != 0 && s != RM_STATUS_IO_ERROR) break;
    s = c.Get(RM_OP_STEP_NEXT, 0);
  }
  return out;
}

class EngineMappedReads : public ::testing::Test {
 protected:
  void SetUp() override { Engine::Get().SetEnv(&fault_); }
  void TearDown() override { Engine::Get().SetEnv(nullptr); }
  FaultEnv fault_{DefaultEnv()};
};

// A writer process rewrites records (each with a new version and pattern)
// while this one steps through the file again and again through its view:
// no record ever comes back torn, nor older than one seen before.
TEST_F(EngineMappedReads, AWriterProcessNeverHandsAReaderATornOrStaleRecord) {
  TempDir dir;
  constexpr int32_t kRecords = 2000;
  const std::string path = NewFile(dir, "w.dat", kRecords);
  Client reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(Walk(reader).size(), size_t{kRecords});
  ASSERT_GT(fault_.Maps(), 0u) << "the reads did not go through the view";
  std::shared_ptr<RecordFile> file = Engine::Get().FileOf(reader.block);
  ASSERT_TRUE(file);
  const uint64_t marked = file->GetPager().MappedReads();
  ASSERT_GT(marked, 0u) << "no data page is taken from the view";
  const pid_t writer = Spawn([&] {
    Engine::Get().SetEnv(nullptr);
    Client c;
    if (c.Open(path) != 0) return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    uint32_t seed = 12345;
    for (int32_t version = 1; std::chrono::steady_clock::now() < until; ++version) {
      // A batch of updates in one transaction: many pages change at once.
      if (Tx(RM_OP_BEGIN_TRANSACTION) != 0) return 2;
      for (int k = 0; k < 50; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int32_t id = static_cast<int32_t>((seed >> 8) % kRecords);
        if (c.Get(RM_OP_GET_EQUAL, 0, Int4(id)) != 0) return 3;
        if (c.Update(Versioned(id, VersionOf(c.got) + 1)) != 0) return 4;
      }
      if (Tx(RM_OP_END_TRANSACTION) != 0) return 5;
    }
    return c.Close() == 0 ? 0 : 6;
  });
  std::map<int32_t, int32_t> seen;
  int walks = 0;
  size_t torn = 0, stale = 0, short_walks = 0;
  for (;;) {
    std::vector<int16_t> errors;
    const auto records = Walk(reader, &errors);
    ++walks;
    if (records.size() != size_t{kRecords} || !errors.empty()) ++short_walks;
    for (const auto& r : records) {
      if (!Whole(r)) {
        ++torn;
        continue;
      }
      int32_t& last = seen[IdOf(r)];
      if (VersionOf(r) < last) ++stale;
      last = std::max(last, VersionOf(r));
    }
    int status = 0;
    if (waitpid(writer, &status, WNOHANG) == writer) {
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0);
      break;
    }
  }
  // The writer's pages were forgotten in the view and taken from it again.
  EXPECT_GT(file->GetPager().MappedReads(), marked);
  file.reset();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(stale, 0u);
  EXPECT_EQ(short_walks, 0u);
  EXPECT_GT(walks, 1);
  // And after the writer: every record as it left it.
  const auto last = Walk(reader);
  ASSERT_EQ(last.size(), size_t{kRecords});
  Client check;
  ASSERT_EQ(check.Open(path, RM_MODE_READ_ONLY), 0);
  for (const auto& r : last) {
    ASSERT_EQ(check.Get(RM_OP_GET_EQUAL, 0, Int4(IdOf(r))), 0);
    EXPECT_EQ(check.got, r);
  }
}

// Another program cuts the file to half its length under a reader that
// takes its pages from the view: the reader is not killed (SIGBUS), it
// reads the records before the cut and answers 2 for the pages that are
// gone.
TEST_F(EngineMappedReads, AFileCutByAnotherProgramUnderAReaderAnswersAStatus) {
  TempDir dir;
  constexpr int32_t kRecords = 3000;
  const std::string path = NewFile(dir, "cut.dat", kRecords);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const off_t half = st.st_size / 2 / 4096 * 4096;
  const pid_t reader = Spawn([&] {
    // A cache far smaller than the file: the walk keeps only the view's
    // pages, not its own copies of them.
    EngineSettings settings = Engine::Get().Settings();
    settings.cache_bytes = 64 * 4096;
    Engine::Get().SetSettings(settings);
    Client c;
    if (c.Open(path, RM_MODE_READ_ONLY) != 0) return 1;
    const auto before = Walk(c);
    if (before.size() != size_t{kRecords}) return 2;
    if (fault_.Maps() == 0) return 3;  // not through the view
    const pid_t cutter = fork();
    if (cutter == 0) _exit(::truncate(path.c_str(), half) == 0 ? 0 : 1);
    if (Wait(cutter) != 0) return 4;
    std::vector<int16_t> errors;
    const auto after = Walk(c, &errors);
    if (after.empty() || after.size() >= before.size()) return 5;
    // Every record still handed over as it was (those on pages before the
    // cut, and any the cache still holds), in the same order.
    size_t at = 0;
    for (const auto& r : after) {
      while (at < before.size() && before[at] != r) ++at;
      if (at == before.size()) return 6;
    }
    if (errors.empty()) return 7;
    for (int16_t e : errors) {
      if (e != RM_STATUS_IO_ERROR) return 8;
    }
    // A record past the cut, asked for by its key: a status as well.
    const int16_t s = c.Get(RM_OP_GET_EQUAL, 0, Int4(IdOf(before.back())));
    if (s != RM_STATUS_IO_ERROR && s != 0) return 9;
    return c.Close() == 0 ? 0 : 10;
  });
  EXPECT_EQ(Wait(reader), 0) << "100 + " << SIGBUS << " would be a reader killed by the cut";
}

// Another process adds records past the end of what this one's view held:
// the next walk sees every one of them.
TEST_F(EngineMappedReads, RecordsAnotherProcessAddsPastTheViewAreSeen) {
  TempDir dir;
  const std::string path = NewFile(dir, "grow.dat", 500);
  Client reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(Walk(reader).size(), 500u);
  ASSERT_GT(fault_.Maps(), 0u);
  const pid_t writer = Spawn([&] {
    Client c;
    if (c.Open(path, RM_MODE_ACCELERATED) != 0) return 1;
    for (int32_t id = 500; id < 5000; ++id) {
      if (c.Insert(Versioned(id, 0)) != 0) return 2;
    }
    return c.Close() == 0 ? 0 : 3;
  });
  ASSERT_EQ(Wait(writer), 0);
  const auto after = Walk(reader);
  ASSERT_EQ(after.size(), 5000u);
  std::vector<bool> found(5000, false);
  for (const auto& r : after) {
    ASSERT_TRUE(Whole(r));
    found[static_cast<size_t>(IdOf(r))] = true;
  }
  EXPECT_EQ(std::count(found.begin(), found.end(), true), 5000);
}

// The system gives no view (no address space, no mappings left): the file
// is read, written and read again through the cache alone.
TEST_F(EngineMappedReads, AFileThatCannotBeMappedIsReadFromTheFile) {
  TempDir dir;
  const std::string path = NewFile(dir, "nomap.dat", 1000);
  const uint64_t maps_before = fault_.Maps();
  fault_.FailMaps(true);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  auto records = Walk(c);
  ASSERT_EQ(records.size(), 1000u);
  for (const auto& r : records) ASSERT_TRUE(Whole(r));
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(777)), 0);
  ASSERT_EQ(c.Update(Versioned(777, 5)), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(777)), 0);
  EXPECT_EQ(c.got, Versioned(777, 5));
  EXPECT_EQ(Walk(c).size(), 1000u);
  EXPECT_GT(fault_.RefusedMaps(), 0u);
  EXPECT_EQ(fault_.Maps(), maps_before);
  ASSERT_EQ(c.Close(), 0);
  fault_.FailMaps(false);
}

// Pages read in place and then changed by this process: its own reads see
// its changes, and the view is never written through.
TEST_F(EngineMappedReads, PagesReadInPlaceAndThenChangedShowTheChange) {
  TempDir dir;
  const std::string path = NewFile(dir, "own.dat", 1000);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(Walk(c).size(), 1000u);
  ASSERT_GT(fault_.Maps(), 0u);
  for (int32_t id = 0; id < 1000; id += 3) {
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(id)), 0);
    ASSERT_EQ(c.Update(Versioned(id, 9)), 0);
  }
  for (int32_t id = 1; id < 1000; id += 9) {
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(id)), 0);
    ASSERT_EQ(c.Delete(), 0);
  }
  const auto records = Walk(c);
  EXPECT_EQ(records.size(), 1000u - 111u);
  for (const auto& r : records) {
    ASSERT_TRUE(Whole(r));
    EXPECT_EQ(VersionOf(r), IdOf(r) % 3 == 0 ? 9 : 0);
    EXPECT_NE(IdOf(r) % 9, 1);
  }
}

}  // namespace
}  // namespace moldar::engine::testing
