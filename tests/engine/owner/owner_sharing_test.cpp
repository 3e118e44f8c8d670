// Changes another process could not follow wait until the file is ours
// alone: encrypting or decrypting it, and dropping a key that others'
// key numbers depend on. An owner set by one process binds the opens of
// another.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "owner_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr char kOwner[] = "Sh4red";

// Another process holding the file open until told to close it.
class OtherProcess {
 public:
  OtherProcess(const std::string& path, const std::string& owner) {
    int ready[2], go[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      OwnerClient c;
      const int16_t s = c.Open(path, owner);
      char b = s == 0 ? 'y' : 'n';
      if (write(ready[1], &b, 1) != 1) _exit(2);
      if (read(go[0], &b, 1) != 1) _exit(3);
      // Still readable after what the other process changed.
      const bool fine = s == 0 && c.Walk(0).size() == 10 && c.Close() == 0;
      _exit(fine ? 0 : 4);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char b = 0;
    EXPECT_EQ(read(ready[0], &b, 1), 1);
    close(ready[0]);
    opened_ = b == 'y';
  }
  bool Opened() const { return opened_; }
  // Lets it read once more and close; its exit status.
  int Finish() {
    char b = 'g';
    EXPECT_EQ(write(go_, &b, 1), 1);
    close(go_);
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool opened_ = false;
};

TEST(OwnerSharing, EncryptionWaitsUntilNoOtherProcessHasTheFile) {
  TempDir dir;
  const std::string path = dir.File("shared.dat");
  MakeMarkedFile(path, 10);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  {
    OtherProcess other(path, "");
    ASSERT_TRUE(other.Opened());
    EXPECT_EQ(c.SetOwner(kOwner, 2), RM_STATUS_FILE_IN_USE);
    EXPECT_EQ(other.Finish(), 0);
  }
  ASSERT_EQ(c.SetOwner(kOwner, 2), 0);
  {
    // The owner now binds another process's opens.
    OtherProcess refused(path, "");
    EXPECT_FALSE(refused.Opened());
    refused.Finish();
    OtherProcess owner(path, kOwner);
    ASSERT_TRUE(owner.Opened());
    EXPECT_EQ(c.ClearOwner(), RM_STATUS_FILE_IN_USE);
    EXPECT_EQ(owner.Finish(), 0);
  }
  EXPECT_EQ(c.ClearOwner(), 0);
}

TEST(OwnerSharing, AccessOnlyOwnerAndLastKeyDropDoNotWait) {
  TempDir dir;
  const std::string path = dir.File("modes.dat");
  MakeMarkedFile(path, 10);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  const std::vector<uint8_t> group = SegmentSpecs({{24, 8, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
  const std::vector<uint8_t> text = SegmentSpecs({{32, 8, kExt, RM_TYPE_STRING}});
  ASSERT_EQ(c.AddIndex(group), 0);
  ASSERT_EQ(c.AddIndex(text), 0);
  OtherProcess other(path, "");
  ASSERT_TRUE(other.Opened());
  EXPECT_EQ(c.DropIndex(1), RM_STATUS_FILE_IN_USE);  // key 2 would become key 1 under it
  EXPECT_EQ(c.DropIndex(2), 0);
  EXPECT_EQ(c.AddIndex(text), 0);
  EXPECT_EQ(c.SetOwner(kOwner, 1), 0);  // nothing to encrypt
  EXPECT_EQ(other.Finish(), 0);
  EXPECT_EQ(c.DropIndex(1), 0);
}

}  // namespace
}  // namespace moldar::engine::testing
