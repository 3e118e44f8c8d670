// A status keeps what lay behind it: on a real small file system that
// fills up, the write that fails answers 18, and RecordManagerStatusDetail
// says which system call failed and on what; the next call that succeeds
// leaves no detail behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "engine_test_support.h"
#include "support/small_disk.h"

namespace moldar::engine::testing {
namespace {

class StatusDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.emplace(dir_.File("small"), "4m");
    MOLDAR_SKIP_UNLESS_MOUNTED(*disk_);
    small_ = disk_->Path();
    saved_ = Engine::Get().Settings();
    EngineSettings s = saved_;
    s.journal_prefill = 16 * 1024;
    Engine::Get().SetSettings(s);
  }
  void TearDown() override {
    Engine::Get().AbandonAll();
    if (disk_ && disk_->Mounted()) {
      Engine::Get().SetSettings(saved_);
      disk_->Unmount();
    }
  }

  static std::string Detail(int* error) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    *error = RecordManagerStatusDetail(text, sizeof text);
    return text;
  }

  TempDir dir_;
  std::optional<test_support::SmallDisk> disk_;
  std::string small_;
  EngineSettings saved_;
};

TEST_F(StatusDetailTest, FullDiskGivesDiskFullAndWhatWasBeingWritten) {
  const std::string path = small_ + "/full.dat";
  FileLayout file_spec(8, 4096, RM_FILE_VARIABLE_LENGTH);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  // Room kept back, given back before the file is opened again: enough for
  // the reopen to write the journal's newest pages into the file.
  const std::string ballast = small_ + "/ballast";
  {
    std::FILE* f = std::fopen(ballast.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<char> block(2 * 1024 * 1024, 'b');
    ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), f), block.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::map<int32_t, std::vector<uint8_t>> stored;
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  int16_t s = 0;
  int32_t id = 0;
  for (; id < 1000 && s == 0; ++id) {
    std::vector<uint8_t> r(30000, static_cast<uint8_t>('a' + id % 26));
    std::memcpy(r.data(), &id, 4);
    s = c.Insert(r);
    if (s == 0) stored[id] = r;
  }
  ASSERT_EQ(s, RM_STATUS_DISK_FULL) << "after " << stored.size() << " records";
  int error = 0;
  const std::string text = Detail(&error);
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(text.starts_with("disk full while ")) << text;
  EXPECT_TRUE(text.ends_with(" the journal") || text.ends_with(" the record file")) << text;

  // A short buffer takes the text cut, and ended.
  char few[10];
  EXPECT_EQ(RecordManagerStatusDetail(few, sizeof few), ENOSPC);
  EXPECT_EQ(std::string(few), text.substr(0, 9));
  EXPECT_EQ(RecordManagerStatusDetail(nullptr, 0), ENOSPC);

  // The next call that succeeds has no detail.
  ASSERT_EQ(c.Get(RM_OP_GET_FIRST, 0), 0);
  EXPECT_EQ(Detail(&error), "");
  EXPECT_EQ(error, 0);
  // One that fails without a system call failing has none either.
  EXPECT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(5000)), RM_STATUS_KEY_NOT_FOUND);
  EXPECT_EQ(Detail(&error), "");

  // Nothing acknowledged was lost. Committed pages the disk has no room for
  // wait in the journal: Close still answers 0 and the next open applies them.
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(std::remove(ballast.c_str()), 0);
  Engine::Get().AbandonAll();
  Client back;
  ASSERT_EQ(back.Open(path, RM_MODE_READ_ONLY), 0) << Detail(&error);
  std::map<int32_t, std::vector<uint8_t>> read;
  for (int16_t st = back.Get(RM_OP_GET_FIRST, 0); st == 0; st = back.Get(RM_OP_GET_NEXT, 0)) {
    int32_t got_id;
    std::memcpy(&got_id, back.got.data(), 4);
    read[got_id] = back.got;
  }
  EXPECT_EQ(read, stored);
  ASSERT_EQ(back.Close(), 0);
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
}

}  // namespace
}  // namespace moldar::engine::testing
