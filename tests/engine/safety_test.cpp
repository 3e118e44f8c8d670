// The engine among full disks, shared directories and other users: an
// open on a full file system, side files planted as links or left by
// another user, the side files' permissions, read-only storage, one file
// under two names, a file-size limit. Tests that need root (mounting a
// small file system, running a client as another user) skip without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "engine/integrity.h"
#include "engine/lock_waits.h"
#include "engine/super_journal.h"
#include "engine_test_support.h"
#include "forked_child.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/small_disk.h"

namespace moldar::engine::testing {
namespace {

namespace fs = std::filesystem;
using test_support::SmallDisk;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::vector<uint8_t> Rec(int32_t id, char fill = 's') {
  std::vector<uint8_t> r(24, static_cast<uint8_t>(fill));
  std::memcpy(r.data(), &id, 4);
  return r;
}

int16_t NewFile(const std::string& path) {
  FileLayout s(24, 1024);
  s.Key({{1, 4, kExt | RM_KEY_MODIFIABLE, RM_TYPE_INTEGER}});
  return CreateFile(path, s);
}

int16_t Fill(const std::string& path, int32_t first, int32_t n) {
  Client c;
  int16_t s = c.Open(path);
  for (int32_t i = first; s == 0 && i < first + n; ++i) s = c.Insert(Rec(i));
  const int16_t closed = c.Close();
  return s != 0 ? s : closed;
}

std::string SideFile(const std::string& dir, const std::string& name, const char* ext) {
  return dir + "/." + name + ext;
}

// Runs a shell command; its standard output.
std::string Shell(const std::string& command) { return test_support::RunShell(command).out; }

// The probe client run as the unprivileged user nobody; what it wrote.
std::string ProbeAsNobody(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ENGINE_PROBE};
  argv.insert(argv.end(), args.begin(), args.end());
  test_support::ChildOptions options;
  options.user = "nobody";
  options.group = "nogroup";
  options.merge_stderr = true;
  return test_support::RunProgram(argv, options).out;
}

// What the safety tests share: a scratch directory, and a small disk on it
// for those that fill one up.
class SafetyTest : public ::testing::Test {
 protected:
  // Mounts a small disk of `size` in the scratch directory; why it could
  // not ("" when it is mounted).
  std::string MountSmallDisk(const char* size) {
    if (geteuid() != 0) return "needs root (a small file system)";
    disk_.emplace(dir_.File("disk"), size);
    return disk_->Mounted() ? "" : disk_->WhyNot();
  }

  TempDir dir_;
  std::optional<SmallDisk> disk_;
};

// A small disk named `disk` in the test's directory, or the test skipped
// where mounting is not allowed.
#define MOUNT_SMALL_DISK(disk, size)                                                   \
  if (const std::string why = MountSmallDisk(size); !why.empty()) GTEST_SKIP() << why; \
  const SmallDisk& disk = *disk_

// Tests that act as another user or hand files to one: skipped without root.
class AsRootTest : public SafetyTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (another user, a small file system)";
  }
};

using EngineFullDisk = SafetyTest;
using EngineSideFiles = AsRootTest;
using EngineReadOnlyStorage = AsRootTest;
using EngineWaitTable = AsRootTest;
using EngineNames = SafetyTest;

// A directory every user may write, where only a file's owner may remove
// it (mode 1777), made by another user as shared directories often are.
std::string SharedDirectory(const TempDir& dir) {
  const std::string shared = dir.File("shared");
  fs::create_directories(shared);
  ::chmod(dir.Path().c_str(), 0755);
  ::chown(shared.c_str(), kNobody, kNogroup);
  ::chmod(shared.c_str(), 01777);
  return shared;
}

// A symbolic link at link, made by nobody, to target.
void PlantLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNogroup), 0);
}

TEST_F(EngineFullDisk, OpenAnswersDiskFullInsteadOfDyingAndLeavesNoSideFile) {
  MOUNT_SMALL_DISK(disk, "1m");
  const std::string path = disk.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 20), 0);
  disk.FillUp();
  for (int16_t mode : {RM_MODE_NORMAL, RM_MODE_READ_ONLY, RM_MODE_ACCELERATED}) {
    SCOPED_TRACE(mode);
    const pid_t child = Spawn([&] {
      Client c;
      const int16_t s = c.Open(path, mode);
      char why[128] = {};
      RecordManagerStatusDetail(why, sizeof why);
      // The reason is kept: which part could not have its space.
      if (s == RM_STATUS_DISK_FULL && std::string(why).find("the shared region") == std::string::npos) return 77;
      return static_cast<int>(s);
    });
    EXPECT_EQ(Wait(child), RM_STATUS_DISK_FULL);  // not 100 + SIGBUS
    EXPECT_FALSE(fs::exists(SideFile(disk.File(""), "f.dat", ".shm")));
  }
  disk.Free();
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(CountRecords(c), 20u);
  EXPECT_EQ(c.Insert(Rec(21)), 0);
}

TEST_F(EngineFullDisk, AFailedNormalWriteKeepsAnAcceleratedBatchThatCommitsOnceSpaceIsBack) {
  MOUNT_SMALL_DISK(disk, "2m");
  const std::string path = disk.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  Client accelerated;
  ASSERT_EQ(accelerated.Open(path, RM_MODE_ACCELERATED), 0);
  disk.FillUp();
  // The batch the disk cannot take yet stays in the cache.
  for (int32_t i = 1; i <= 2000; ++i) ASSERT_EQ(accelerated.Insert(Rec(i)), 0);
  // A normal-mode write commits it first: that fails, and its own failure
  // must not take the batch with it.
  Client normal;
  ASSERT_EQ(normal.Open(path), 0);
  EXPECT_EQ(normal.Insert(Rec(30000)), RM_STATUS_DISK_FULL);
  ASSERT_EQ(normal.Close(), 0);
  EXPECT_EQ(accelerated.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
  EXPECT_EQ(CountRecords(accelerated), 2000u);
  disk.Free();
  EXPECT_EQ(accelerated.Insert(Rec(2001)), 0);
  EXPECT_EQ(accelerated.Close(), 0);
  Client again;
  ASSERT_EQ(again.Open(path), 0);
  EXPECT_EQ(CountRecords(again), 2001u);
}

TEST_F(EngineFullDisk, AFailedBigTransactionLeavesNoPagesThatKeepLaterInsertsOut) {
  MOUNT_SMALL_DISK(disk, "3m");
  const std::string path = disk.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.Insert(Rec(1)), 0);
  // Room for the file's growth, not for a journal frame of all of it too.
  const std::string hog = disk.File("hog");
  test_support::WriteFileText(hog, std::string(1536 * 1024, 'h'));
  uint8_t block[128] = {}, data[8] = {}, key[8] = {};
  uint16_t len = 0;
  ASSERT_EQ(RecordManagerCall(RM_OP_BEGIN_TRANSACTION, block, data, &len, key, sizeof key, 0), 0);
  int16_t s = 0;
  for (int32_t i = 2; i < 40000 && s == 0; ++i) s = c.Insert(Rec(i));
  if (s == 0) s = RecordManagerCall(RM_OP_END_TRANSACTION, block, data, &len, key, sizeof key, 0);
  EXPECT_EQ(s, RM_STATUS_DISK_FULL);
  RecordManagerCall(RM_OP_ABORT_TRANSACTION, block, data, &len, key, sizeof key, 0);
  ::unlink(hog.c_str());
  EXPECT_EQ(c.Insert(Rec(50000)), 0);
  EXPECT_EQ(CountRecords(c), 2u);
  ASSERT_EQ(c.Close(), 0);
  // What the transaction had taken is not kept from the file for good: two
  // records' worth of pages remain, and every page is accounted for.
  IntegrityReport report;
  EXPECT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.problems.empty()) << report.Summary();
  EXPECT_LT(fs::file_size(path), 64u * 1024);
}

TEST_F(EngineFullDisk, ACommitWhosePagesTheFileCannotTakeAnswers18KeepsItsDataAndEndsOnceSpaceIsBack) {
  MOUNT_SMALL_DISK(disk, "8m");
  const std::string path = disk.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  Client c;
  ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
  // A durable insert of another handle makes the journal.
  Client normal;
  ASSERT_EQ(normal.Open(path), 0);
  ASSERT_EQ(normal.Insert(Rec(1)), 0);
  ASSERT_TRUE(fs::exists(disk.File(".f.dat.jnl")));
  // The journal's blocks are allocated (it is prefilled); the file's new
  // pages are not: the commits get past their commit point, and the file
  // cannot grow to take their pages.
  disk.FillUp();
  for (int32_t i = 2; i <= 100; ++i) ASSERT_EQ(c.Insert(Rec(i)), 0);
  // The idle flusher commits the batch, and the file has no room for its
  // pages. Writes say so; everything committed stays readable.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(c.Insert(Rec(1000)), RM_STATUS_DISK_FULL);
  EXPECT_EQ(normal.Insert(Rec(1001)), RM_STATUS_DISK_FULL);
  EXPECT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(100)), 0);
  EXPECT_EQ(CountRecords(c), 100u);
  EXPECT_EQ(CountRecords(normal), 100u);
  // Room again: the pages go in, and writing goes on.
  disk.Free();
  EXPECT_EQ(c.Insert(Rec(1000)), 0);
  EXPECT_EQ(normal.Insert(Rec(1001)), 0);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_EQ(normal.Close(), 0);
  EXPECT_FALSE(fs::exists(disk.File(".f.dat.jnl")));
  Client again;
  ASSERT_EQ(again.Open(path), 0);
  EXPECT_EQ(CountRecords(again), 102u);
  IntegrityReport report;
  EXPECT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.problems.empty());
}

TEST_F(EngineFullDisk, AFileSizeLimitGivesDiskFullInsteadOfKillingTheProcess) {
  const std::string path = dir_.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  // A limit the region and the journal fit in, and a few hundred records do not.
  const std::string out =
      Shell("sh -c 'ulimit -f 1200; exec " + std::string(ENGINE_PROBE) + " insert " + path + " 1 100000' 2>&1");
  EXPECT_NE(out.find("ops=18"), std::string::npos) << out;
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_GT(CountRecords(c), 0u);
}

TEST_F(EngineSideFiles, LinksPlantedByAnotherUserInASharedDirectoryAreNotFollowed) {
  const std::string shared = SharedDirectory(dir_);
  const std::string path = shared + "/f.dat";
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 5), 0);
  const std::string victim = dir_.File("victim");
  test_support::WriteFileText(victim, "the victim's own contents");

  // The shared region: a read-only open takes the name back (nobody else
  // has the file) and leaves the victim alone.
  PlantLink(victim, SideFile(shared, "f.dat", ".shm"));
  {
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
    EXPECT_EQ(CountRecords(c), 5u);
    struct stat st;
    ASSERT_EQ(::lstat(SideFile(shared, "f.dat", ".shm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  EXPECT_EQ(test_support::ReadFileText(victim), "the victim's own contents");

  // The journal: never read or applied, never written through; the link
  // goes and a journal of the file's own takes its place.
  PlantLink(victim, SideFile(shared, "f.dat", ".jnl"));
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    EXPECT_EQ(c.Insert(Rec(6)), 0);
    EXPECT_EQ(CountRecords(c), 6u);
    struct stat st;
    ASSERT_EQ(::lstat(SideFile(shared, "f.dat", ".jnl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  EXPECT_EQ(test_support::ReadFileText(victim), "the victim's own contents");
  // Planted while the file is open, after the journal was last made: the
  // next journal is refused rather than written through the link.
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    ASSERT_EQ(c.Close(), 0);  // no journal now
    ASSERT_EQ(c.Open(path), 0);
    PlantLink(victim, SideFile(shared, "f.dat", ".jnl"));
    EXPECT_EQ(c.Insert(Rec(7)), RM_STATUS_ACCESS_DENIED);
    EXPECT_EQ(CountRecords(c), 6u);
  }
  EXPECT_EQ(test_support::ReadFileText(victim), "the victim's own contents");
}

TEST_F(EngineSideFiles, AFileOfAnotherUserAtTheJournalsNameIsRefused) {
  const std::string shared = SharedDirectory(dir_);
  const std::string path = shared + "/f.dat";
  ASSERT_EQ(NewFile(path), 0);
  const std::string jnl = SideFile(shared, "f.dat", ".jnl");
  test_support::WriteFileText(jnl, "planted");
  ::chown(jnl.c_str(), kNobody, kNogroup);
  Client c;
  ASSERT_EQ(c.Open(path), RM_STATUS_ACCESS_DENIED);  // never applied, never written
  EXPECT_EQ(test_support::ReadFileText(jnl), "planted");
}

TEST_F(EngineSideFiles, SideFilesTakeTheRecordFilesPermissions) {
  ::chmod(dir_.Path().c_str(), 0755);
  for (mode_t mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    const std::string path = dir_.File("f" + std::to_string(mode) + ".dat");
    const std::string name = fs::path(path).filename();
    ASSERT_EQ(NewFile(path), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), 0, kNogroup), 0);
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    ASSERT_EQ(c.Insert(Rec(1, 'S')), 0);  // the journal now holds the record
    for (const char* ext : {".jnl", ".shm"}) {
      SCOPED_TRACE(ext);
      struct stat st;
      ASSERT_EQ(::stat(SideFile(dir_.Path(), name, ext).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode);
      EXPECT_EQ(st.st_gid, kNogroup);
    }
    // Whoever may not read the record file may not read its journal.
    test_support::ChildOptions other;
    other.user = "nobody";
    other.group = "65533";
    const test_support::ChildResult seen =
        test_support::RunProgram({"cat", SideFile(dir_.Path(), name, ".jnl")}, other);
    EXPECT_EQ(!seen.out.empty(), (mode & 0004) != 0) << seen.err;
  }
}

TEST_F(EngineSideFiles, AReadOnlyOpenByAnotherUserLeavesNoSideFileBehind) {
  ::chmod(dir_.Path().c_str(), 0777);
  const std::string path = dir_.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 3), 0);
  EXPECT_EQ(ProbeAsNobody({"read", path}), "open=0 ops=0 count=3 close=0\n");
  EXPECT_FALSE(fs::exists(SideFile(dir_.Path(), "f.dat", ".shm")));
  // And twice at once: the second reader shares the first one's region.
  const std::string both = Shell("(setpriv --reuid=nobody --regid=nogroup --clear-groups " + std::string(ENGINE_PROBE) +
                                 " hold " + path + " 1 &) ; sleep 0.3; setpriv --reuid=nobody --regid=nogroup " +
                                 "--clear-groups " + std::string(ENGINE_PROBE) + " read " + path + "; sleep 1");
  EXPECT_EQ(both, "open=0 ops=0 count=3 close=0\nopen=0 ops=0 count=0 close=0\n");
  EXPECT_FALSE(fs::exists(SideFile(dir_.Path(), "f.dat", ".shm")));
  EXPECT_EQ(Fill(path, 4, 1), 0);
}

TEST_F(EngineSideFiles, AStaleRegionOfAnotherUserNeverBlocksAnOpen) {
  const std::string shared = SharedDirectory(dir_);
  const std::string path = shared + "/f.dat";
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 3), 0);
  ::chmod(path.c_str(), 0644);
  // Left by a process of root that is gone: nobody may neither write nor
  // remove it, and reads without it.
  const std::string shm = SideFile(shared, "f.dat", ".shm");
  test_support::WriteFileText(shm, std::string(4096, 'x'));
  ::chmod(shm.c_str(), 0644);
  EXPECT_EQ(ProbeAsNobody({"read", path}), "open=0 ops=0 count=3 close=0\n");
  // Left by nobody: root takes the name back.
  ::unlink(shm.c_str());
  test_support::WriteFileText(shm, std::string(4096, 'x'));
  ::chown(shm.c_str(), kNobody, kNogroup);
  EXPECT_EQ(Fill(path, 4, 1), 0);
}

TEST_F(EngineReadOnlyStorage, AReadableFileInADirectoryTheUserCannotWriteOpensAtOnce) {
  ::chmod(dir_.Path().c_str(), 0755);
  const std::string path = dir_.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 7), 0);
  ::chmod(path.c_str(), 0644);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ProbeAsNobody({"read", path}), "open=0 ops=0 count=7 close=0\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A normal-mode open by someone who may write the file but not the
  // directory opens; its first write says why it cannot be made.
  ::chmod(path.c_str(), 0666);
  EXPECT_EQ(ProbeAsNobody({"insert", path, "100", "1"}),
            "open=0 ops=46 count=0 close=0 detail=permission denied while creating the journal\n");
}

// A writer that ends without closing after its inserts: the last commits'
// pages are in its journal and not yet in the file (they were left for
// later while it had the file alone).
void CrashAfterInserting(const std::string& path, int32_t first, int32_t n) {
  const pid_t pid = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 3;
    for (int32_t i = first; i < first + n; ++i) {
      if (c.Insert(Rec(i)) != 0) return 4;
    }
    _exit(0);  // gone without closing
  });
  ASSERT_EQ(Wait(pid), 0);
}

TEST_F(EngineReadOnlyStorage, AReaderWhoMayNotReplayACrashedWritersJournalReadsThroughItAndChangesNothing) {
  ::chmod(dir_.Path().c_str(), 0755);
  const std::string path = dir_.File("f.dat");
  const std::string journal = SideFile(dir_.Path(), "f.dat", ".jnl");
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 7), 0);
  CrashAfterInserting(path, 8, 50);
  ASSERT_TRUE(fs::exists(journal));
  ::chmod(path.c_str(), 0644);
  const std::string file_before = test_support::ReadFileText(path),
                    journal_before = test_support::ReadFileText(journal);
  // Every committed record, by key and step by step, for one reader and
  // for two at once.
  EXPECT_EQ(ProbeAsNobody({"read", path}), "open=0 ops=0 count=57 close=0\n");
  EXPECT_EQ(ProbeAsNobody({"steps", path}), "open=0 ops=0 count=57 close=0\n");
  const std::string both = Shell("(setpriv --reuid=nobody --regid=nogroup --clear-groups " + std::string(ENGINE_PROBE) +
                                 " hold " + path + " 2 &); sleep 0.5; setpriv --reuid=nobody --regid=nogroup " +
                                 "--clear-groups " + std::string(ENGINE_PROBE) + " read " + path + "; sleep 2");
  EXPECT_NE(both.find("open=0 ops=0 count=57 close=0\n"), std::string::npos) << both;
  // While somebody reads through it, one who could replay it waits.
  {
    std::thread reader([&] { ProbeAsNobody({"hold", path, "2"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Client replayer;
    EXPECT_EQ(replayer.Open(path), RM_STATUS_FILE_IN_USE);
    reader.join();
  }
  // Someone who may write the file but not its directory cannot replay
  // the journal either: the writes say why.
  ::chmod(path.c_str(), 0666);
  EXPECT_EQ(ProbeAsNobody({"insert", path, "100", "1"}),
            "open=0 ops=46 count=0 close=0 detail=permission denied while replaying the journal\n");
  EXPECT_TRUE(test_support::ReadFileText(path) == file_before) << "the file was written into";
  EXPECT_TRUE(test_support::ReadFileText(journal) == journal_before) << "the journal was changed";
  // The file's owner replays it.
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(CountRecords(c), 57u);
  EXPECT_EQ(c.Insert(Rec(58)), 0);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(EngineReadOnlyStorage, ReadOnlyMediaOpenReadOnlyThroughAJournalLeftBehind) {
  MOUNT_SMALL_DISK(disk, "8m");
  const std::string path = disk.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 7), 0);
  CrashAfterInserting(path, 8, 50);
  ASSERT_TRUE(fs::exists(disk.File(".f.dat.jnl")));
  ::chmod(dir_.Path().c_str(), 0755);
  ::chmod(disk.File("").c_str(), 0755);
  ASSERT_EQ(disk.Remount(MS_RDONLY), 0);
  {
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
    EXPECT_EQ(CountRecords(c), 57u);
    size_t steps = 0;
    for (int16_t s = c.Call(RM_OP_STEP_FIRST); s == 0; s = c.Call(RM_OP_STEP_NEXT)) ++steps;
    EXPECT_EQ(steps, 57u);
    EXPECT_EQ(c.Insert(Rec(100)), RM_STATUS_ACCESS_DENIED);
    EXPECT_EQ(c.Close(), 0);
    // A normal-mode open says what stands in its way.
    Client writer;
    EXPECT_EQ(writer.Open(path), RM_STATUS_ACCESS_DENIED);
    char detail[128] = "";
    EXPECT_EQ(RecordManagerStatusDetail(detail, sizeof detail), EROFS);
    EXPECT_STREQ(detail, "read-only file system while opening the record file");
  }
  EXPECT_EQ(ProbeAsNobody({"read", path}), "open=0 ops=0 count=57 close=0\n");
  ASSERT_EQ(disk.Remount(0), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(CountRecords(c), 57u);
  EXPECT_EQ(c.Close(), 0);
  EXPECT_FALSE(fs::exists(disk.File(".f.dat.jnl")));
}

TEST_F(EngineSideFiles, TheSuperJournalIsMadeAndReadLikeTheOtherSideFiles) {
  const std::string shared = SharedDirectory(dir_);
  const std::string victim = dir_.File("victim");
  test_support::WriteFileText(victim, "victim");
  const FileOwner record_file{0, 0, 0600};
  TransactionRef t;
  t.id = 77;
  // A link planted at its name is not followed, and nothing is written.
  t.super_path = shared + "/.f.dat.000000000000004d.sjn";
  PlantLink(victim, t.super_path);
  EXPECT_NE(WriteSuperJournal(DefaultEnv(), t, {1, 2}, record_file, 0), kOk);
  EXPECT_EQ(test_support::ReadFileText(victim), "victim");
  // Made with the files' bits: the first file's, and read bits for whoever
  // may read any of them.
  t.super_path = shared + "/.g.dat.000000000000004d.sjn";
  ASSERT_EQ(WriteSuperJournal(DefaultEnv(), t, {1, 2}, record_file, 0640), kOk);
  struct stat st;
  ASSERT_EQ(::stat(t.super_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(SuperJournalLists(DefaultEnv(), t, 2, record_file));
  EXPECT_FALSE(SuperJournalLists(DefaultEnv(), t, 3, record_file));
  // Read only when it passes the checks: never through a link, never one
  // another user made.
  TransactionRef through_link = t;
  through_link.super_path = shared + "/.h.dat.000000000000004d.sjn";
  PlantLink(t.super_path, through_link.super_path);
  EXPECT_FALSE(SuperJournalLists(DefaultEnv(), through_link, 2, record_file));
  ASSERT_EQ(::chown(t.super_path.c_str(), kNobody, kNogroup), 0);
  EXPECT_FALSE(SuperJournalLists(DefaultEnv(), t, 2, record_file));
}

TEST_F(EngineSideFiles, ARegionThatCannotBeMadeForASecondProcessSaysWhyInsteadOf85) {
  MOUNT_SMALL_DISK(disk, "4m,nr_inodes=64");
  const std::string path = disk.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  ASSERT_EQ(Fill(path, 1, 5), 0);
  // No file can be made any more.
  for (int i = 0; i < 200; ++i) {
    const int fd = ::open(disk.File("inode" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) break;
    ::close(fd);
  }
  ASSERT_LT(::open(disk.File("one-more").c_str(), O_WRONLY | O_CREAT, 0644), 0);
  // Alone, a reader goes on without a region; a second process cannot
  // share the file with it and says why.
  const std::string out = Shell("(" + std::string(ENGINE_PROBE) + " hold " + path + " 2 &); sleep 0.5; " +
                                std::string(ENGINE_PROBE) + " read " + path + "; sleep 2");
  EXPECT_NE(out.find("open=18 ops=0 count=0 close=0 detail=disk full while creating the shared region\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ProbeAsNobody({"read", path}), "open=0 ops=0 count=5 close=0\n");
}

TEST_F(EngineWaitTable, APlantedLinkOrAnotherUsersFileIsNeverMapped) {
  const std::string shared = SharedDirectory(dir_);
  const std::string victim = dir_.File("victim");
  test_support::WriteFileText(victim, "victim");
  const std::string table = shared + "/waits";
  PlantLink(victim, table);
  EXPECT_EQ(MapWaitTable(table, 65536), nullptr);
  EXPECT_EQ(test_support::ReadFileText(victim), "victim");
  ::unlink(table.c_str());
  test_support::WriteFileText(table, "");
  ::chown(table.c_str(), kNobody, kNogroup);
  ::chmod(table.c_str(), 0666);
  EXPECT_EQ(MapWaitTable(table, 65536), nullptr);  // he could shrink it under us
  ::unlink(table.c_str());
  void* mine = MapWaitTable(table, 65536);
  ASSERT_NE(mine, nullptr);
  struct stat st;
  ASSERT_EQ(::stat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GE(st.st_blocks * 512, 65536);
}

// Two processes writing one file at once, each through its own name of it.
void WriteThroughTwoNames(const std::string& first, const std::string& second) {
  const pid_t a = Spawn([&] { return Fill(first, 1, 150); });
  const pid_t b = Spawn([&] { return Fill(second, 1001, 150); });
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  Client c;
  ASSERT_EQ(c.Open(first), 0);
  EXPECT_EQ(CountRecords(c), 300u);
  for (int32_t id : {1, 150, 1001, 1150}) EXPECT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(id)), 0) << id;
  ASSERT_EQ(c.Close(), 0);
  IntegrityReport report;
  EXPECT_EQ(CheckFileIntegrity(DefaultEnv(), first, &report), 0);
  EXPECT_TRUE(report.problems.empty());
}

TEST_F(EngineNames, ALinkAndAnotherSpellingMeetTheSameJournalAndRegion) {
  const std::string path = dir_.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  fs::create_directories(dir_.File("sub"));
  ASSERT_EQ(::symlink(path.c_str(), dir_.File("sub/link.dat").c_str()), 0);
  {
    SCOPED_TRACE("symbolic link");
    WriteThroughTwoNames(path, dir_.File("sub/link.dat"));
  }
  const std::string other = dir_.File("f2.dat");
  ASSERT_EQ(NewFile(other), 0);
  {
    SCOPED_TRACE("another spelling");
    WriteThroughTwoNames(other, dir_.File("sub/.././/f2.dat"));
  }
  EXPECT_FALSE(fs::exists(dir_.File("sub/.link.dat.jnl")));
  EXPECT_FALSE(fs::exists(dir_.File("sub/.link.dat.shm")));
}

TEST_F(EngineNames, AHardLinkInUseUnderAnotherNameIsRefusedNotShared) {
  const std::string path = dir_.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  const std::string hard = dir_.File("hard.dat");
  ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(mine.Insert(Rec(1)), 0);
  const pid_t child = Spawn([&] {
    Client c;
    return c.Open(hard);
  });
  EXPECT_EQ(Wait(child), RM_STATUS_FILE_IN_USE);
  ASSERT_EQ(mine.Close(), 0);
  EXPECT_EQ(Fill(hard, 2, 5), 0);  // alone, the other name opens
}

TEST_F(EngineNames, AStaleJournalUnderAnotherNameIsNotReplayedOverNewerCommits) {
  const std::string path = dir_.File("f.dat");
  ASSERT_EQ(NewFile(path), 0);
  const std::string hard = dir_.File("hard.dat");
  ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
  // A writer under the first name dies with its journal left behind (its
  // pages in the file too, so that the second name sees its records).
  const pid_t child = Spawn([&] {
    EngineSettings settings = Engine::Get().Settings();
    settings.deferred_pages = 0;
    Engine::Get().SetSettings(settings);
    Client c;
    if (c.Open(path) != 0) return 1;
    for (int32_t i = 1; i <= 10; ++i) {
      if (c.Insert(Rec(i, 'o')) != 0) return 2;
    }
    _exit(0);
  });
  ASSERT_EQ(Wait(child), 0);
  ASSERT_TRUE(fs::exists(SideFile(dir_.Path(), "f.dat", ".jnl")));
  // Under the second name the records change.
  {
    Client c;
    ASSERT_EQ(c.Open(hard), 0);
    for (int32_t i = 1; i <= 10; ++i) {
      ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(i)), 0);
      ASSERT_EQ(c.Update(Rec(i, 'n')), 0);
    }
    ASSERT_EQ(c.Insert(Rec(11, 'n')), 0);
  }
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(CountRecords(c), 11u);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(3)), 0);
  EXPECT_EQ(c.got[10], 'n');
}

}  // namespace
}  // namespace moldar::engine::testing
