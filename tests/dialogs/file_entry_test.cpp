/*
 * Checks how file entries are ordered, searched and turned into display text, without touching a
 * disk. Two helpers build entries from a name alone, and the tests put them into a FileEntryList
 * in mixed order and compare the names that come back. The list sorts as it inserts and refuses
 * duplicates, and its search relies on that same order.
 */
#include "dialogs/file_entry.h"

#include <gtest/gtest.h>

namespace moldar::dialogs {
namespace {

FileEntry File(std::string name) {
  FileEntry e;
  e.attribute = sys::kAttrArchive;
  e.name = std::move(name);
  return e;
}

// Replaces the archive attribute that File set, so the entry carries the directory attribute
// alone.
FileEntry Dir(std::string name) {
  FileEntry e = File(std::move(name));
  e.attribute = kDirectoryAttribute;
  return e;
}

std::vector<std::string> Names(const FileEntryList& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i).name);
  return out;
}

// "AZ" before "A_b" shows that names are compared in upper case: the underscore sorts after "Z"
// but before "z". Names that differ in case alone are both kept, capitals first.
TEST(FileEntryOrder, ParentFirstThenDirectoriesThenFilesCaseInsensitively) {
  FileEntryList list;
  for (const FileEntry& e : {File("beta.dat"), Dir("zeta"), File("Alpha.txt"), Dir(".."), Dir("Apps"),
                             File("alpha.dat"), File("ALPHA.DAT"), File("A_b"), File("AZ")})
    ASSERT_TRUE(list.Insert(std::make_unique<FileEntry>(e)));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "Apps", "zeta", "ALPHA.DAT", "alpha.dat", "Alpha.txt", "AZ",
                                                   "A_b", "beta.dat"}));
}

TEST(FileEntryOrder, EqualNamesAreDroppedAndBatchInsertMatchesOneByOne) {
  FileEntryList one;
  EXPECT_TRUE(one.Insert(std::make_unique<FileEntry>(File("a"))));
  EXPECT_FALSE(one.Insert(std::make_unique<FileEntry>(File("a"))));
  EXPECT_EQ(one.Count(), 1u);

  // Seven entries give six names, since the second "m" is dropped while "B" and "b" both stay.
  const std::vector<FileEntry> entries = {File("m"), Dir("d"), File("B"), File("b"), Dir(".."), File("m"), File("a")};
  FileEntryList a, b;
  std::vector<std::unique_ptr<FileEntry>> batch;
  for (const FileEntry& e : entries) {
    a.Insert(std::make_unique<FileEntry>(e));
    batch.push_back(std::make_unique<FileEntry>(e));
  }
  b.InsertAll(std::move(batch));
  EXPECT_EQ(Names(a), Names(b));
  EXPECT_EQ(Names(a), (std::vector<std::string>{"..", "d", "a", "B", "b", "m"}));
}

// Search returns the first entry that does not sort before the key, or Count() if there is none.
// Capitals win a tie, so an upper-case key comes ahead of every other spelling: "CU" stops at
// "Cust.dat", and "CUSTO" passes it to reach "customer.dat".
TEST(FileEntryOrder, UpperCasedKeyFindsEverySpelling) {
  FileEntryList list;
  for (const char* n : {"cat", "customer.dat", "Cust.dat", "dog"}) list.Insert(std::make_unique<FileEntry>(File(n)));
  EXPECT_EQ(list.At(list.Search(File("CU"))).name, "Cust.dat");
  EXPECT_EQ(list.At(list.Search(File("CUSTO"))).name, "customer.dat");
  EXPECT_EQ(list.Search(File("ZZ")), list.Count());
  // A directory key sorts before every file.
  EXPECT_EQ(list.Search(Dir("DOG")), 0u);
}

TEST(FileEntryText, DirectoriesEndInSlashAndTheRootEntryReadsSlash) {
  EXPECT_EQ(EntryText(File("a.dat")), "a.dat");
  EXPECT_EQ(EntryText(Dir("data")), "data/");
  EXPECT_EQ(EntryText(MadeUpDirectoryEntry("..")), "../");
  EXPECT_EQ(EntryText(MadeUpDirectoryEntry("/")), "/");
  const FileEntry made = MadeUpDirectoryEntry("..");
  EXPECT_EQ(made.date_time, 0x00210000u);
  EXPECT_EQ(made.size, 0u);
  EXPECT_TRUE(made.IsDirectory());
}

}  // namespace
}  // namespace moldar::dialogs
