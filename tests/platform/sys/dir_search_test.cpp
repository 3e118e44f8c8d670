/*
 * Checks directory listing and single-entry lookup against real files in a temporary directory.
 * The fixture lays out plain files, dot names, directories, a named pipe and two symbolic links,
 * one of them dangling, and each test then lists or stats that tree. Listings are turned into a
 * map by name before most checks, so the tests do not depend on the order in which entries are
 * returned. Functions report 0 or an errno value and fill an output argument.
 */
#include "platform/sys/dir_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>

#include "support/scratch_directory.h"

namespace moldar::sys {
namespace {

std::map<std::string, DirEntry> ByName(const std::vector<DirEntry>& entries) {
  std::map<std::string, DirEntry> out;
  // emplace refuses a key that is already there, so an entry reported twice fails here instead of
  // vanishing into the map.
  for (const DirEntry& e : entries) EXPECT_TRUE(out.emplace(e.name, e).second) << "listed twice: " << e.name;
  return out;
}

void SetMtime(const std::string& path, time_t when) {
  // The pair is access time, then modification time; both get the same whole second.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class DirSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.Path().empty());
    std::ofstream(tmp_ / "data.dat") << "12345";
    std::ofstream(tmp_ / "DATA2.DAT") << "";
    std::ofstream(tmp_ / "README") << "r";
    std::ofstream(tmp_ / ".hidden") << "h";
    ASSERT_EQ(mkdir((tmp_ / "sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tmp_ / ".git").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", (tmp_ / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("sub", (tmp_ / "linkdir").c_str()), 0);
    ASSERT_EQ(mkfifo((tmp_ / "pipe").c_str(), 0644), 0);
  }
  test_support::TempDir tmp_;
};

TEST_F(DirSearchTest, ListsFilesAndDirectoriesWithoutDotNames) {
  test_support::ScopedEnv tz("TZ", "UTC");
  SetMtime(tmp_ / "data.dat", 981173106);  // 2001-02-03 04:05:06
  SetMtime(tmp_ / "README", 100);          // 1970: before the DOS epoch
  std::vector<DirEntry> entries;
  ASSERT_EQ(ListDirectory(tmp_.Path(), {}, entries), 0);
  auto by_name = ByName(entries);
  std::vector<std::string> names;
  for (auto& [name, e] : by_name) names.push_back(name);
  // The map sorts by byte value, so upper case names come before lower case ones. Besides the dot
  // names, the dangling link and the pipe are left out, while the link to a directory stays.
  EXPECT_EQ(names, (std::vector<std::string>{"DATA2.DAT", "README", "data.dat", "linkdir", "sub"}));

  EXPECT_EQ(by_name["sub"].attr & kAttrDirectory, kAttrDirectory);
  EXPECT_TRUE(by_name["linkdir"].IsDirectory());
  EXPECT_FALSE(by_name["data.dat"].IsDirectory());
  EXPECT_EQ(by_name["data.dat"].attr & kAttrArchive, kAttrArchive);
  EXPECT_EQ(by_name["data.dat"].size, 5u);
  EXPECT_EQ(by_name["data.dat"].date_time, (0x2A43u << 16) | 0x20A3);
  EXPECT_EQ(by_name["README"].date_time, kDosEpoch);
}

TEST_F(DirSearchTest, PatternsAndKinds) {
  std::vector<DirEntry> entries;
  ListOptions files_only;
  files_only.directories = false;
  files_only.pattern = "*.dat";
  ASSERT_EQ(ListDirectory(tmp_.Path(), files_only, entries), 0);
  auto by_name = ByName(entries);
  EXPECT_EQ(by_name.size(), 2u);
  // Matching ignores case: *.dat also finds DATA2.DAT.
  EXPECT_TRUE(by_name.count("data.dat") && by_name.count("DATA2.DAT"));

  entries.clear();
  ListOptions dirs_only;
  dirs_only.files = false;
  dirs_only.pattern = "*.dat";  // does not apply to directories by default
  ASSERT_EQ(ListDirectory(tmp_.Path(), dirs_only, entries), 0);
  EXPECT_EQ(ByName(entries).size(), 2u);  // sub, linkdir

  entries.clear();
  ListOptions special;
  // With both ordinary kinds off, the pipe is the one entry left, and it carries the system
  // attribute.
  special.files = special.directories = false;
  special.special = true;
  ASSERT_EQ(ListDirectory(tmp_.Path(), special, entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "pipe");
  EXPECT_EQ(entries[0].attr & kAttrSystem, kAttrSystem);
}

TEST_F(DirSearchTest, EntryLimit) {
  std::vector<DirEntry> entries;
  ListOptions limited;
  limited.max_entries = 2;
  // The default listing has five entries. Stopping at two is reported as ENOBUFS, yet the two
  // already found stay in the output.
  EXPECT_EQ(ListDirectory(tmp_.Path(), limited, entries), ENOBUFS);
  EXPECT_EQ(entries.size(), 2u);
  entries.clear();
  limited.max_entries = 5;  // exactly as many as there are
  EXPECT_EQ(ListDirectory(tmp_.Path(), limited, entries), 0);
  EXPECT_EQ(entries.size(), 5u);
}

TEST_F(DirSearchTest, Failures) {
  std::vector<DirEntry> entries;
  EXPECT_EQ(ListDirectory(tmp_ / "missing", {}, entries), ENOENT);
  EXPECT_EQ(ListDirectory(tmp_ / "README", {}, entries), ENOTDIR);
  EXPECT_TRUE(entries.empty());
  // Root may read a directory whatever its mode, so EACCES can be provoked only as another user.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod((tmp_ / "sub").c_str(), 0), 0);
    EXPECT_EQ(ListDirectory(tmp_ / "sub", {}, entries), EACCES);
    chmod((tmp_ / "sub").c_str(), 0755);
  }
}

TEST_F(DirSearchTest, SizesBeyondFourGigabytes) {
  const std::string big = tmp_ / "big.dat";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5368709127 bytes. A size cut to 32 bits would show as 1073741831, so the later comparison
  // catches a lost high part.
  const off_t size = (5ll << 30) + 7;
  int rc = ftruncate(fd, size);  // sparse: takes no space
  close(fd);
  if (rc != 0) GTEST_SKIP() << "this file system holds no 5 GiB file";
  std::vector<DirEntry> entries;
  ListOptions one;
  one.pattern = "big.*";
  ASSERT_EQ(ListDirectory(tmp_.Path(), one, entries), 0);
  auto by_name = ByName(entries);
  // Looked up by name instead of by count, because the pattern does not hold back directories and
  // sub and linkdir are listed too.
  ASSERT_TRUE(by_name.count("big.dat"));
  EXPECT_EQ(by_name["big.dat"].size, static_cast<uint64_t>(size));
}

TEST_F(DirSearchTest, OneEntry) {
  DirEntry e;
  ASSERT_EQ(StatEntry(tmp_ / "data.dat", e), 0);
  EXPECT_EQ(e.name, "data.dat");
  EXPECT_EQ(e.size, 5u);
  // A trailing slash is dropped from the reported name, but a final .. is kept as written, and the
  // root is named by its slash.
  ASSERT_EQ(StatEntry(tmp_ / "sub/", e), 0);
  EXPECT_EQ(e.name, "sub");
  EXPECT_TRUE(e.IsDirectory());
  ASSERT_EQ(StatEntry(tmp_ / "sub/..", e), 0);
  EXPECT_EQ(e.name, "..");
  EXPECT_TRUE(e.IsDirectory());
  ASSERT_EQ(StatEntry("/", e), 0);
  EXPECT_EQ(e.name, "/");
  // The lookup follows links, so a link without a target counts as missing.
  EXPECT_EQ(StatEntry(tmp_ / "dangling", e), ENOENT);
}

TEST_F(DirSearchTest, ReadOnlyAttribute) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anything";
  ASSERT_EQ(chmod((tmp_ / "README").c_str(), 0444), 0);
  DirEntry e;
  ASSERT_EQ(StatEntry(tmp_ / "README", e), 0);
  EXPECT_EQ(e.attr & kAttrReadOnly, kAttrReadOnly);
  ASSERT_EQ(StatEntry(tmp_ / "data.dat", e), 0);
  EXPECT_EQ(e.attr & kAttrReadOnly, 0);
}

}  // namespace
}  // namespace moldar::sys
