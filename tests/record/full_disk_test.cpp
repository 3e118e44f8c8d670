// Recover, Load and Save onto a real small file system that fills up: a
// failure is reported as one, and what is counted as stored is what the
// target holds afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "record/keyed_file.h"
#include "record/record_manager_call.h"
#include "record_manager.h"
#include "support/small_disk.h"
#include "test_support.h"

namespace moldar::record {
namespace {

using testing::ScriptedPrompt;

constexpr uint16_t kRecordLength = 500;
constexpr int kRecords = 24000;  // about 12 MB of records

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::ScratchDirectory();
    disk_.emplace(dir_ + "/small", "8m");
    MOLDAR_SKIP_UNLESS_MOUNTED(*disk_);
    small_ = disk_->Path();
    policy_.SetRetryDelay(0);
    policy_.AddErrorStatuses({9});
  }

  static std::string Record(int i) {
    std::string r(kRecordLength, static_cast<char>('a' + i % 26));
    StoreU32(reinterpret_cast<uint8_t*>(r.data()), static_cast<uint32_t>(i));
    return r;
  }

  void Create(const std::string& path) {
    KeyedFile f(path, &policy_);
    f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER, 0);
    f.Create(0, kRecordLength, 4096, 0, 0);
    ASSERT_EQ(f.Status(), 0) << path;
  }

  void Fill(const std::string& path) {
    Create(path);
    KeyedFile f(path, &policy_);
    f.Open(RM_MODE_ACCELERATED, "");
    ASSERT_EQ(f.Status(), 0);
    for (int i = 0; i < kRecords; ++i) {
      const std::string r = Record(i);
      std::memcpy(f.DataBuffer(), r.data(), r.size());
      f.SetDataLength(kRecordLength);
      f.SetRecordLength(kRecordLength);
      f.Insert();
      ASSERT_EQ(f.Status(), 0);
    }
    f.Close();
    ASSERT_EQ(f.Status(), 0);
  }

  // The keys the file holds, in key order, checked against their records.
  std::vector<int> StoredKeys(const std::string& path) {
    KeyedFile f(path, &policy_);
    f.Open(RM_MODE_READ_ONLY, "");
    EXPECT_EQ(f.Status(), 0) << "the target opens again after the failure";
    std::vector<int> keys;
    f.RemoveErrorStatuses({9});
    for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0)) {
      const int key = static_cast<int>(LoadU32(f.DataBuffer()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.DataBuffer()), f.DataLength()), Record(key));
      keys.push_back(key);
    }
    f.Close();
    return keys;
  }

  std::string dir_;
  std::optional<test_support::SmallDisk> disk_;
  std::string small_;
  ScriptedPrompt prompt_;
  ErrorPolicy policy_{&prompt_};
};

// Recover and Load stop on the full disk with "Disk full"; the records they
// count as stored are in the target, whole, and nothing more.
TEST_F(FullDiskTest, RecoverAndLoadCountOnlyWhatReachedTheDisk) {
  const std::string source = dir_ + "/source.dat";
  Fill(source);
  const std::string sequential = dir_ + "/source.seq";
  {
    KeyedFile f(source, &policy_);
    f.Open(RM_MODE_READ_ONLY, "");
    f.RemoveErrorStatuses({9});
    ASSERT_EQ(f.SaveToSequential(sequential, nullptr).status, 0);
    f.Close();
  }

  struct Case {
    const char* name;
    bool load;
  };
  for (const Case& c : {Case{"recover", false}, Case{"load", true}}) {
    SCOPED_TRACE(c.name);
    const std::string target = small_ + "/" + c.name + ".dat";
    BulkOutcome outcome;
    if (c.load) {
      Create(target);
      KeyedFile f(target, &policy_);
      f.Open(RM_MODE_ACCELERATED, "");
      ASSERT_EQ(f.Status(), 0);
      outcome = f.LoadFromSequential(sequential, nullptr);
      f.Close();
      EXPECT_EQ(f.Status(), 0) << "nothing is left to write at the close";
    } else {
      KeyedFile f(source, &policy_);
      f.Open(RM_MODE_READ_ONLY, "");
      f.RemoveErrorStatuses({9});
      outcome = f.Recover(target, nullptr);
      f.Close();
    }
    EXPECT_EQ(outcome.status, 18);
    EXPECT_FALSE(outcome.dos_error);
    EXPECT_EQ(BulkFailureText(outcome), "Disk full");
    EXPECT_GT(outcome.stored, 0);
    EXPECT_LT(outcome.stored, kRecords);
    EXPECT_EQ(outcome.stopped_at_entry, c.load ? outcome.stored + 1 : 0);
    EXPECT_NE(prompt_.LastError().find("Disk full"), std::string::npos) << "the failed commit is shown as it happens";

    const std::vector<int> keys = StoredKeys(target);
    ASSERT_EQ(keys.size(), static_cast<size_t>(outcome.stored));
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], static_cast<int>(i)) << "the first records, in order";
    ::unlink(target.c_str());
  }
}

// Save onto the full disk fails with the DOS write error, not "Saved!".
TEST_F(FullDiskTest, SaveOntoAFullDiskIsAWriteError) {
  const std::string source = dir_ + "/source.dat";
  Fill(source);
  KeyedFile f(source, &policy_);
  f.Open(RM_MODE_READ_ONLY, "");
  f.RemoveErrorStatuses({9});
  const BulkOutcome outcome = f.SaveToSequential(small_ + "/out.seq", nullptr);
  f.Close();
  EXPECT_EQ(outcome.status, 101);
  EXPECT_TRUE(outcome.dos_error);
  EXPECT_EQ(outcome.stored, 0);
  EXPECT_EQ(BulkFailureText(outcome), "Disk full or write failed");
}

// The files the engine keeps beside an open file are refused as targets, as
// the source itself is: writing the shared region or the journal of the
// open source would damage it (and, for the mapped region, end the program).
TEST_F(FullDiskTest, SideFilesOfAnOpenFileAreRefusedAsTargets) {
  const std::string source = small_ + "/side.dat";
  Create(source);
  const std::string other = small_ + "/other.dat";
  Create(other);
  KeyedFile keep(other, &policy_);  // another open file: its side files count too
  keep.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(keep.Status(), 0);

  KeyedFile f(source, &policy_);
  f.Open(RM_MODE_READ_ONLY, "");
  ASSERT_EQ(f.Status(), 0);
  f.RemoveErrorStatuses({9});
  struct stat shm {};
  ASSERT_EQ(::stat((small_ + "/.side.dat.shm").c_str(), &shm), 0) << "the shared region exists while the file is open";
  const std::string sub = small_ + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  for (const std::string& target :
       {small_ + "/.side.dat.shm", small_ + "/.side.dat.jnl", sub + "/../.side.dat.shm", small_ + "/.other.dat.jnl",
        small_ + "/.side.dat.0123456789abcdef.sjn", small_ + "/.0123456789abcdef.sjn"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(f.SaveToSequential(target, nullptr).status, kStatusSameFile);
    EXPECT_EQ(f.Recover(target, nullptr).status, kStatusSameFile);
    f.CloneTo(target, -1);
    EXPECT_EQ(f.Status(), kStatusSameFile);
  }
  struct stat after {};
  ASSERT_EQ(::stat((small_ + "/.side.dat.shm").c_str(), &after), 0);
  EXPECT_EQ(after.st_size, shm.st_size) << "the shared region was not cut";
  f.GetRecord(RM_OP_STEP_FIRST, 0);
  EXPECT_EQ(f.Status(), 9) << "the source still answers";

  // Names of the same form that belong to no open file are ordinary targets.
  for (const std::string& target : {small_ + "/.closed.dat.jnl", small_ + "/side.dat.shm"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(f.SaveToSequential(target, nullptr).status, 0);
  }
  f.Close();
  keep.Close();
}

}  // namespace
}  // namespace moldar::record
