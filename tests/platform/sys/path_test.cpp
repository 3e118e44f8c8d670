/*
 * Checks the path functions in two groups. Splitting, joining and normalizing work on the text
 * alone, so their paths need not exist. Home and configuration lookups depend on environment
 * variables, which the tests set first, and the last test asks the real file system and process.
 */
#include "platform/sys/path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_directory.h"

namespace moldar::sys {
namespace {

TEST(Path, NameAndDirectoryParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
  };
  // The directory part keeps its final slash, so directory and name put together give the original
  // path again.
  const Case cases[] = {
      {"/home/ann/data.dat", "data.dat", "/home/ann/"},
      {"data.dat", "data.dat", ""},
      {"/", "", "/"},
      {"/home/ann/", "", "/home/ann/"},
      {"", "", ""},
      {"a/b", "b", "a/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamePart(c.path), c.name) << c.path;
    EXPECT_EQ(DirectoryPart(c.path), c.dir) << c.path;
  }
}

TEST(Path, LexicalNormalization) {
  struct Case {
    const char* base;
    const char* path;
    const char* absolute;
  };
  // An absolute path ignores the base. Each .. removes one component, and those beyond the root
  // are dropped, so four of them from /home/ann end at the root.
  const Case cases[] = {
      {"/home/ann", "data.dat", "/home/ann/data.dat"},
      {"/home/ann", "./x/../y", "/home/ann/y"},
      {"/home/ann", "..", "/home"},
      {"/home/ann", "../../../..", "/"},
      {"/home/ann", "/etc//passwd/", "/etc/passwd"},
      {"/home/ann", "/a/./b/../c/", "/a/c"},
      {"/", "..", "/"},
      {"/home/ann/", "", "/home/ann"},
      {"/home/ann", "sub/", "/home/ann/sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(AbsolutePathFrom(c.base, c.path), c.absolute) << c.base << " + " << c.path;
  EXPECT_EQ(NormalizePath("../a/./b/.."), "../a");
  EXPECT_EQ(NormalizePath("a/.."), ".");
  EXPECT_EQ(NormalizePath("//"), "/");
  // The first .. cancels a; the second has nothing left to cancel and must stay, because a
  // relative path has no root to stop at.
  EXPECT_EQ(NormalizePath("a/../../b"), "../b");
}

TEST(Path, JoinAndAbsolute) {
  EXPECT_EQ(JoinPath("/home/ann", "x"), "/home/ann/x");
  EXPECT_EQ(JoinPath("/home/ann/", "x"), "/home/ann/x");
  // An absolute second part replaces the first.
  EXPECT_EQ(JoinPath("/home/ann", "/etc"), "/etc");
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(JoinPath("/d", ""), "/d");
  EXPECT_TRUE(IsAbsolute("/x"));
  EXPECT_FALSE(IsAbsolute("x/y"));
  EXPECT_FALSE(IsAbsolute(""));
  EXPECT_FALSE(IsAbsolute("~/x"));
}

TEST(Path, HomeExpansion) {
  test_support::ScopedEnv home("HOME", "/home/ann");
  EXPECT_EQ(ExpandHome("~"), "/home/ann");
  EXPECT_EQ(ExpandHome("~/data/x.dat"), "/home/ann/data/x.dat");
  EXPECT_EQ(ExpandHome("/tmp/~/x"), "/tmp/~/x");
  EXPECT_EQ(ExpandHome("x~"), "x~");
  // A name after the tilde means that user's home directory, not HOME. An unknown user leaves the
  // text unchanged.
  EXPECT_EQ(ExpandHome("~root/x"), "/root/x");
  EXPECT_EQ(ExpandHome("~no-such-user-here/x"), "~no-such-user-here/x");
}

TEST(Path, ConfigDirectory) {
  test_support::ScopedEnv home("HOME", "/home/ann");
  {
    test_support::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(ConfigDirectory(), "/cfg");
  }
  {
    test_support::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
    EXPECT_EQ(ConfigDirectory(), "/home/ann/.config");
  }
  // A null value stands for an unset variable, which falls back to .config under HOME.
  test_support::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(ConfigDirectory(), "/home/ann/.config");
}

TEST(Path, WhatTheSystemSays) {
  test_support::TempDir tmp;
  ASSERT_FALSE(tmp.Path().empty());
  std::ofstream(tmp / "file") << "x";
  EXPECT_TRUE(Exists(tmp / "file"));
  EXPECT_TRUE(IsRegularFile(tmp / "file"));
  EXPECT_FALSE(IsDirectory(tmp / "file"));
  EXPECT_TRUE(IsDirectory(tmp.Path()));
  EXPECT_FALSE(Exists(tmp / "missing"));
  EXPECT_TRUE(IsReadable(tmp / "file"));
  EXPECT_FALSE(IsReadable(tmp / "missing"));

  std::string cwd, abs;
  ASSERT_EQ(CurrentDirectory(cwd), 0);
  EXPECT_TRUE(IsAbsolute(cwd));
  // x does not exist here; the pair x/.. is removed as text.
  ASSERT_EQ(AbsolutePath("x/../y", abs), 0);
  EXPECT_EQ(abs, AbsolutePathFrom(cwd, "y"));

  std::string exe;
  ASSERT_EQ(ExecutablePath(exe), 0);
  // Ties this test to the name of the test program: renaming the executable breaks it.
  EXPECT_EQ(NamePart(exe), "sys_tests");
  EXPECT_TRUE(IsRegularFile(exe));
}

}  // namespace
}  // namespace moldar::sys
