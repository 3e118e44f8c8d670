/*
 * Checks how typed text becomes a full path and which paths are accepted. The pure text rules run
 * from tables against the directory /data/, while the rules that depend on the disk first build a
 * small tree in a scratch directory. The rules meet in completion: the text is resolved against a
 * current directory and filled up from a wildcard, unless it names an existing directory or a file
 * on a database server.
 */
#include "dialogs/file_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialog_test_support.h"

namespace moldar::dialogs {
namespace {

using testing::MakeDirectory;
using testing::ScratchDirectory;
using testing::WriteFile;

// The directory runs through the last slash, so the dot in /a.b/ starts no extension. In the rest,
// a leading dot belongs to the name: .config.dat splits into .config and .dat, and .hidden has no
// extension. The three parts joined give the path back.
TEST(SplitPath, DirectoryNameAndExtensionFromTheFirstDot) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/data/CUSTOMER.DAT", "/data/", "CUSTOMER", ".DAT"},
      {"/a.b/archive.tar.gz", "/a.b/", "archive", ".tar.gz"},
      {"name", "", "name", ""},
      {"/data/", "/data/", "", ""},
      {"*.*", "", "*", ".*"},
      {"/x/.hidden", "/x/", ".hidden", ""},
      {"/x/.config.dat", "/x/", ".config", ".dat"},
  };
  for (const Case& c : cases) {
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.directory, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.extension, c.ext) << c.path;
  }
}

TEST(ExpandPath, ResolvesDotsKeepsTrailingSlashAndHome) {
  EXPECT_EQ(ExpandPath("CUSTOMER", "/data/"), "/data/CUSTOMER");
  EXPECT_EQ(ExpandPath("", "/data/"), "/data/");
  // A final ".." leaves no slash behind, unlike "sub/", whose own trailing slash is kept.
  EXPECT_EQ(ExpandPath("..", "/data/sub/"), "/data");
  EXPECT_EQ(ExpandPath("../x/./y//z.dat", "/data/sub/"), "/data/x/y/z.dat");
  EXPECT_EQ(ExpandPath("sub/", "/data/"), "/data/sub/");
  EXPECT_EQ(ExpandPath("/", "/data/"), "/");
  // Going up from the root stays at the root.
  EXPECT_EQ(ExpandPath("/../..", "/data/"), "/");
  EXPECT_EQ(ExpandPath("/abs/Name.Dat", "/data/"), "/abs/Name.Dat");
  // The expected path must not depend on who runs the test, so HOME is overwritten even if it is
  // already set.
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(ExpandPath("~/f.dat", "/data/"), "/home/someone/f.dat");
}

// The completion table, with the directory /data/ (which does not exist,
// so no name in it is a directory) and a real tree for the directory cases.
TEST(CompleteFileName, CompletionTable) {
  // Wildcard characters in the extension survive only if the typed name is wild itself: with
  // A?.B*, CU?T gets .B* but CUSTOMER gets .B. An empty name takes the whole wildcard, and a bare
  // "pg:" counts as an ordinary name.
  struct Case {
    const char* text;
    const char* wildcard;
    const char* result;
  } cases[] = {
      {"CUSTOMER", "*.DAT", "/data/CUSTOMER.DAT"},
      {"CUST*", "*.DAT", "/data/CUST*.DAT"},
      {"", "*.DAT", "/data/*.DAT"},
      {"   CUSTOMER  ", "*.DAT", "/data/CUSTOMER.DAT"},
      {"CUSTOMER.DAT", "*.DAT", "/data/CUSTOMER.DAT"},
      {".hidden.dat", "*.DAT", "/data/.hidden.dat"},
      {".hidden", "*.*", "/data/.hidden"},
      {"CU?T", "A?.B*", "/data/CU?T.B*"},
      {"CUSTOMER", "A?.B*", "/data/CUSTOMER.B"},
      // "*.*" leaves a bare name as it is: "CUSTOMER." would be another file.
      {"CUSTOMER", "*.*", "/data/CUSTOMER"},
      {"CUST*", "*.*", "/data/CUST*.*"},
      {"", "*.*", "/data/*.*"},
      {"sub/x", "*.DAT", "/data/sub/x.DAT"},
      {"/other/f", "*.DAT", "/other/f.DAT"},
      {"/other/", "*.DAT", "/other/*.DAT"},
      {"../up.dat", "*.*", "/up.dat"},
      {"./here", "*.DAT", "/data/here.DAT"},
      {"/", "*.DAT", "/*.DAT"},
      // A file on a database server: its name as typed, whatever it holds.
      {"pg:customers", "*.DAT", "pg:customers"},
      {"  pg:a b/../c*.x  ", "*.DAT", "pg:a b/../c*.x"},
      {"pg:", "*.DAT", "/data/pg:.DAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteFileName(c.text, "/data/", c.wildcard), c.result) << c.text;
}

TEST(CompleteFileName, AnExistingDirectoryStandsAsItIs) {
  const std::string root = ScratchDirectory();
  MakeDirectory(root + "/sub");
  MakeDirectory(root + "/sub/inner");
  const std::string cur = root + "/sub/";
  EXPECT_EQ(CompleteFileName("inner", cur, "*.DAT"), root + "/sub/inner");
  EXPECT_EQ(CompleteFileName("..", cur, "*.DAT"), root);
  EXPECT_EQ(CompleteFileName(".", cur, "*.DAT"), root + "/sub");
  // A trailing slash asks for the directory's files.
  EXPECT_EQ(CompleteFileName("inner/", cur, "*.DAT"), root + "/sub/inner/*.DAT");
}

TEST(PathHelpers, WildDirectoryAndValidity) {
  const std::string root = ScratchDirectory();
  MakeDirectory(root + "/d");
  WriteFile(root + "/f", 1);
  EXPECT_TRUE(IsWild("a*"));
  EXPECT_TRUE(IsWild("a?b"));
  EXPECT_FALSE(IsWild("/a/b.c"));

  EXPECT_TRUE(IsDirectoryPath(root + "/d"));
  EXPECT_FALSE(IsDirectoryPath(root + "/d/"));  // a directory part without a name
  EXPECT_FALSE(IsDirectoryPath("/"));
  EXPECT_FALSE(IsDirectoryPath(root + "/f"));
  EXPECT_FALSE(IsDirectoryPath(root + "/none"));

  EXPECT_TRUE(PathValid(root + "/d/"));
  EXPECT_TRUE(PathValid(root + "/d"));
  EXPECT_TRUE(PathValid("/"));
  // The directory part must exist and be a directory, so the plain file f fails as well.
  EXPECT_FALSE(PathValid(root + "/none/"));
  EXPECT_FALSE(PathValid(root + "/f/"));

  EXPECT_TRUE(ValidFileName(root + "/d/new.dat"));
  // A server name passes without a look at the disk or at its characters.
  EXPECT_TRUE(ValidFileName("pg:no/such/dir*?"));
  EXPECT_TRUE(ValidFileName(root + "/d/a.b+c"));  // the extension is not examined
  EXPECT_TRUE(ValidFileName("plain"));
  EXPECT_FALSE(ValidFileName(root + "/none/new.dat"));
  // Each character stands before the first dot, in the name itself; the "+" accepted above stands
  // after it.
  for (char c : std::string(";,=+<>|\"[] ")) {
    EXPECT_FALSE(ValidFileName(root + "/d/a" + std::string(1, c) + "b.dat")) << c;
  }
}

TEST(PathHelpers, LengthLimitRefusesInsteadOfCutting) {
  const std::string root = ScratchDirectory();
  std::string name = root + "/";
  // Pads the name to exactly the limit. The scratch path has to be shorter than that, because the
  // unsigned subtraction would wrap.
  name += std::string(kMaxPathLength - name.size(), 'n');
  EXPECT_EQ(name.size(), kMaxPathLength);
  EXPECT_TRUE(ValidFileName(name));
  EXPECT_FALSE(ValidFileName(name + "x"));
  // Completion never cuts either.
  EXPECT_EQ(CompleteFileName(name + "x.dat", "/", "*.*"), name + "x.dat");
}

TEST(PathHelpers, OwnerNameTrimsBlanksAndControlCharacters) {
  // Only the ends are trimmed, of blanks and lower codes; the blank inside stays.
  EXPECT_EQ(TrimOwnerName("  ab c\t\x01"), "ab c");
  EXPECT_EQ(TrimOwnerName("\x1f\x20"), "");
  EXPECT_EQ(TrimOwnerName("owner"), "owner");
}

TEST(PathHelpers, CurrentDirectoryEndsInSlash) {
  const std::string root = ScratchDirectory();
  testing::ScopedCurrentDirectory cd(root);
  // Compared with the path the system reports, since the scratch path may reach the same directory
  // through a symbolic link.
  EXPECT_EQ(CurrentDirectoryPath(), std::filesystem::current_path().string() + "/");
  EXPECT_EQ(ExpandPath("x"), std::filesystem::current_path().string() + "/x");
}

}  // namespace
}  // namespace moldar::dialogs
