// The batch commands as a user meets them: the real binary, run without a
// screen, its exit code, standard output and standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "cli/batch_test_support.h"
#include "record/keyed_file.h"
#include "record_manager.h"

namespace moldar::cli::testing {
namespace {

using ::testing::HasSubstr;

// The entries of a sequential file, sorted, so that two files holding the
// same records compare equal whatever their order.
std::vector<std::string> Entries(const std::string& bytes) {
  std::vector<std::string> entries;
  size_t at = 0;
  // An entry is its length in decimal, a comma, that many bytes and a line end; the byte 1A closes
  // the file. The length decides where an entry stops, so its data may hold commas, line ends or
  // 1A.
  while (at < bytes.size() && bytes[at] != '\x1A') {
    const size_t comma = bytes.find(',', at);
    if (comma == std::string::npos) break;
    const size_t length = std::stoul(bytes.substr(at, comma - at));
    entries.push_back(bytes.substr(comma + 1, length));
    // Skips the comma, the data and the two bytes of the line end. For "3,abc" at the start the
    // comma is at 1, so the next entry begins at 1 + 1 + 3 + 2 = 7.
    at = comma + 1 + length + 2;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Low byte first: 1901 is 0x076D and becomes 6D 07. Le32 puts the low half first in the same way.
std::string Le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }
// Copies the value as it lies in memory, so the bytes follow the order of the machine running the
// test.
template <typename T>
std::string Raw(T v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

// How many entries two sorted lists do not share (0 when they are equal),
// so that a failure does not print every record.
size_t Differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // set_symmetric_difference needs both lists sorted, as Entries returns them. A record that
  // differs between the files counts twice, once for each side.
  std::vector<std::string> only;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
  return only.size();
}

// ---------------------------------------------------------------- usage

struct UsageCase {
  std::vector<std::string> args;
  // A part of the message expected on standard error.
  std::string says;
};

// No case creates the file "a", yet the result is 2 and not the 1 of a file that cannot be opened.
// The arguments are therefore judged before any file is touched. Standard output must stay empty,
// so that a script reading it does not take the usage text for data.
TEST(BatchUsage, UsageErrorsExitTwoAndShowTheCommandsUsage) {
  Scratch dir;
  const std::vector<UsageCase> cases = {
      {{"stat"}, "missing file name"},
      {{"stat", "a", "b"}, "too many file names"},
      {{"stat", "a", "--bogus"}, "unknown option '--bogus'"},
      {{"describe", "a", "--json"}, "unknown option '--json'"},
      {{"export", "a", "--format", "xml"}, "--format is csv, jsonl or json"},
      {{"export", "a", "--key", "x"}, "--key is a key number"},
      {{"export", "a", "--layout"}, "--layout needs a value"},
      {{"import", "a"}, "missing file name"},
      {{"create", "a", ""}, "an empty file name"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.says);
    const Outcome run = dir.Moldar(c.args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_THAT(run.err, HasSubstr("usage: moldar " + c.args[0]));
    EXPECT_EQ(run.out, "");
  }
}

TEST(BatchUsage, HelpListsTheCommandsAndTheExitCodes) {
  Scratch dir;
  const Outcome run = dir.Moldar({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* word : {"stat", "verify", "describe", "create", "clone", "save", "load", "recover", "copy", "export",
                           "import", "Exit codes: 0 done, 1", "MOLDAR_OWNER", "-I<number>"}) {
    EXPECT_THAT(run.out, HasSubstr(word));
  }
}

// The arguments are correct here and the engine refuses the open, hence exit code 1 and a message
// made of file name and status.
TEST(BatchUsage, AMissingFileFailsWithTheStatusAndExitsOne) {
  Scratch dir;
  for (const std::string command : {"stat", "verify", "describe", "export"}) {
    const Outcome run = dir.Moldar({command, "nothing.dat"});
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_THAT(run.err, HasSubstr("nothing.dat: status 12: ")) << command;
  }
}

// ---------------------------------------------------------------- describe and create

// Definitions written as describe writes them, so that describe of the
// created file gives the same text back.
struct DescriptionCase {
  std::string name;
  std::string text;
};

// Builds a collating line of 265 bytes in hex: the first byte ac, a name of 8 bytes and a table of
// 256. The blank in "REVERSE " pads the name to its 8 bytes. Table byte i holds 255 - i, which
// turns the order round: 00 becomes ff and 41 becomes be.
std::string CollatingLine() {
  std::string hex = "collating ac";
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string name = "REVERSE ";
  for (unsigned char c : name) hex += {kHex[c >> 4], kHex[c & 15]};
  for (int i = 0; i < 256; ++i) hex += {kHex[(255 - i) >> 4], kHex[(255 - i) & 15]};
  return hex + "\n";
}

TEST(BatchDescribe, DescribeOfACreatedFileGivesItsDescriptionBack) {
  // This heading is not part of the texts given to the first create; describe adds it. The second
  // create gets it as input and has to pass over it as a comment.
  const std::string head = "# moldar file description\n";
  const std::vector<DescriptionCase> cases = {
      {"every key type",
       "record-length 160\npage-size 2048\nfile-flags none\n"
       "key  1 10 string\nkey  11 4 integer duplicates\nkey  15 8 float duplicates modifiable\n"
       "key  23 4 date duplicates descending\nkey  27 4 time duplicates\nkey  31 5 decimal duplicates\n"
       "key  36 6 money duplicates\nkey  42 1 logical duplicates\nkey  43 6 numeric duplicates\n"
       "key  49 4 bfloat duplicates\nkey  53 10 lstring duplicates\nkey  63 10 zstring duplicates\n"
       "key  73 2 unsigned duplicates\nkey  75 4 autoinc\nkey  79 4 untyped duplicates binary\n"
       "key  83 8 integer duplicates\n"},
      {"segments, null and manual keys",
       "record-length 100\npage-size 1024\nfile-flags none\n"
       "key  1 6 string duplicates null null=20\npart 7 4 integer duplicates null null=20\n"
       "part 11 2 unsigned duplicates null null=20\n"
       "key  13 8 string duplicates manual null=00\npart 21 8 zstring duplicates manual null=00\n"
       "key  29 8 untyped duplicates modifiable\n"},
      {"alternate collating and a supplemental key",
       "record-length 64\npage-size 512\nfile-flags none\nkey  1 8 string alt-collating\n"
       "key  9 8 zstring duplicates alt-collating supplemental\n" +
           CollatingLine()},
      {"variable-length records, blank truncation, free space",
       "record-length 40\npage-size 4096\nfile-flags variable blank-truncation free-space=20\nkey  1 8 string\n"},
      {"compression",
       "record-length 200\npage-size 1536\nfile-flags variable compression free-space=30\n"
       "key  1 4 integer\n"},
      {"preallocation", "record-length 64\npage-size 512\nfile-flags preallocation\npreallocate 8\nkey  1 8 string\n"},
      {"key only", "record-length 64\npage-size 512\nfile-flags key-only\nkey  1 8 string duplicates\n"},
  };
  Scratch dir;
  // Each case gets its own file number, because create refuses a name that already exists.
  int n = 0;
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "f" + std::to_string(++n) + ".dat";
    // The name "-" makes create read the description from standard input, which is the second
    // argument here.
    const Outcome create = dir.Moldar({"create", file, "-"}, c.text);
    ASSERT_EQ(create.exit_code, 0) << create.err;
    const Outcome describe = dir.Moldar({"describe", file});
    ASSERT_EQ(describe.exit_code, 0) << describe.err;
    EXPECT_EQ(describe.out, head + c.text);
    // And the description of the copy made from it is the same again.
    const Outcome again = dir.Moldar({"create", "again" + file, "-"}, describe.out);
    ASSERT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(dir.Moldar({"describe", "again" + file}).out, describe.out);
  }
}

struct BadDescription {
  std::string text;
  std::string says;
};

TEST(BatchDescribe, CreateNamesTheLineAndTheFieldOfABadDescription) {
  const std::string head = "record-length 64\npage-size 512\n";
  const std::vector<BadDescription> cases = {
      {head + "key 1 x string\n", "line 3: key: length 'x' is not a number"},
      {head + "# fine\n\nkey 1 8 strung\n", "line 5: key: unknown key type 'strung'"},
      {head + "key 1 8 string dupes\n", "line 3: key: unknown key flag 'dupes'"},
      {head + "part 1 8 string\n", "line 3: part: a part needs a key above it"},
      {"page-size 512\nkey 1 8 string\n", "record-length: missing"},
      {"record-length 64\npage-size 512\nfile-flags free-space=15\n", "line 3: file-flags: free-space is 10"},
      {"record-length 70000\n", "line 1: record-length: expected one number"},
      {head + "colour blue\n", "line 3: colour: unknown setting"},
      {head + "collating 00\n", "line 3: collating: expected 265 bytes in hex"},
  };
  Scratch dir;
  for (const BadDescription& c : cases) {
    SCOPED_TRACE(c.says);
    const Outcome run = dir.Moldar({"create", "bad.dat", "-"}, c.text);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("standard input: " + c.says));
    // A description with an error must be refused before the file is made, leaving nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.dat"));
  }
}

TEST(BatchDescribe, CreateRefusedByTheEngineGivesItsStatusAndLeavesAnExistingFileAlone) {
  Scratch dir;
  // The page size 700 is a proper number, so the description is read without complaint and the
  // refusal comes from the engine, with a status in place of a line number. The failed attempt
  // must leave no file, or the correct create of the same name below would fail.
  const Outcome bad_page = dir.Moldar({"create", "a.dat", "-"}, "record-length 64\npage-size 700\nkey 1 8 string\n");
  EXPECT_EQ(bad_page.exit_code, 1);
  EXPECT_THAT(bad_page.err, HasSubstr("status 24"));
  const std::string good = "record-length 64\npage-size 512\nkey 1 8 string\n";
  ASSERT_EQ(dir.Moldar({"create", "a.dat", "-"}, good).exit_code, 0);
  // One record goes in, so that the count at the end can tell the untouched file from a newly
  // created empty one.
  ASSERT_EQ(dir.Moldar({"load", "a.dat", "-"}, SequentialFile({std::string(64, 'x')})).exit_code, 0);
  const Outcome again = dir.Moldar({"create", "a.dat", "-"}, good);
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, HasSubstr("status 59"));
  EXPECT_THAT(dir.Moldar({"stat", "a.dat"}).out, HasSubstr("records        1\n"));
}

// ---------------------------------------------------------------- save, load, clone, recover, copy

// A file of the demo customers.
std::string Demo(const Scratch& dir, const std::string& name = "demo.dat") {
  const std::string command = std::string(MOLDAR_MAKE_DEMO) + " " + (dir / name) + " > /dev/null";
  // A fatal ASSERT needs a function that returns void, so a failure is recorded here and the
  // caller goes on.
  EXPECT_EQ(std::system(command.c_str()), 0);
  return name;
}

TEST(BatchSaveLoad, SaveThenLoadIntoACloneGivesBackEveryRecord) {
  Scratch dir;
  Demo(dir);
  const Outcome save = dir.Moldar({"save", "demo.dat", "demo.seq"});
  ASSERT_EQ(save.exit_code, 0) << save.err;
  // Counts and messages go to standard error, which keeps standard output free for the records
  // themselves when the target is "-".
  EXPECT_THAT(save.err, HasSubstr("300 records saved"));
  EXPECT_EQ(save.out, "");
  // The clone supplies an empty file with the same definition, which load then fills.
  ASSERT_EQ(dir.Moldar({"clone", "demo.dat", "copy.dat"}).exit_code, 0);
  const Outcome load = dir.Moldar({"load", "copy.dat", "demo.seq"});
  ASSERT_EQ(load.exit_code, 0) << load.err;
  EXPECT_THAT(load.err, HasSubstr("300 records loaded"));
  const Outcome to_stdout = dir.Moldar({"save", "copy.dat", "-", "--quiet"});
  ASSERT_EQ(to_stdout.exit_code, 0);
  EXPECT_EQ(to_stdout.err, "");
  EXPECT_EQ(Entries(to_stdout.out), Entries(dir.Read("demo.seq")));
  // Two empty lists would also compare equal above, so the number is checked as well.
  EXPECT_EQ(Entries(to_stdout.out).size(), 300u);
}

TEST(BatchSaveLoad, LoadStopsAtABadEntryNamingItAndKeepsTheRecordsBefore) {
  Scratch dir;
  ASSERT_EQ(dir.Moldar({"create", "a.dat", "-"}, "record-length 8\npage-size 512\nkey 1 8 string\n").exit_code, 0);
  std::string input = SequentialFile({"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"});
  // SequentialFile closes its text with the end mark. Left in place, it would end the reading
  // before the added entry, and the error would not be met.
  input.pop_back();                // the end mark
  input += "x9,DDDDDDDD\r\n\x1A";  // entry 4: no length
  const Outcome load = dir.Moldar({"load", "a.dat", "-"}, input);
  EXPECT_EQ(load.exit_code, 1);
  EXPECT_THAT(load.err, HasSubstr("entry 4: status 122"));
  EXPECT_THAT(load.err, HasSubstr("3 records loaded and kept"));
  EXPECT_THAT(dir.Moldar({"stat", "a.dat"}).out, HasSubstr("records        3\n"));

  // The key allows no duplicates and AAAAAAAA is already in the file from the first load. EEEEEEEE
  // goes in before the stop, so the file holds 3 + 1 = 4 records.
  const Outcome duplicate = dir.Moldar({"load", "a.dat", "-"}, SequentialFile({"EEEEEEEE", "AAAAAAAA"}));
  EXPECT_EQ(duplicate.exit_code, 1);
  EXPECT_THAT(duplicate.err, HasSubstr("entry 2: status 5: "));
  EXPECT_THAT(duplicate.err, HasSubstr("1 records loaded and kept"));
  EXPECT_THAT(dir.Moldar({"stat", "a.dat"}).out, HasSubstr("records        4\n"));
}

TEST(BatchSaveLoad, CloneMakesAnEmptyFileOfTheSameDefinitionAndNeverOverwrites) {
  Scratch dir;
  Demo(dir);
  ASSERT_EQ(dir.Moldar({"clone", "demo.dat", "empty.dat"}).exit_code, 0);
  EXPECT_EQ(dir.Moldar({"describe", "empty.dat"}).out, dir.Moldar({"describe", "demo.dat"}).out);
  EXPECT_THAT(dir.Moldar({"stat", "empty.dat"}).out, HasSubstr("records        0\n"));
  // Source and target are the same file here. It must be refused like any other existing target,
  // and the count of 300 at the end shows that neither attempt emptied it.
  const Outcome again = dir.Moldar({"clone", "demo.dat", "demo.dat"});
  EXPECT_EQ(again.exit_code, 1);
  const Outcome over = dir.Moldar({"clone", "empty.dat", "demo.dat"});
  EXPECT_EQ(over.exit_code, 1);
  EXPECT_THAT(over.err, HasSubstr("status 59"));
  EXPECT_THAT(dir.Moldar({"stat", "demo.dat"}).out, HasSubstr("records        300\n"));
}

TEST(BatchRecover, RecoverCountsTheRecordsSavedAndThoseThatCouldNotBeRead) {
  Scratch dir;
  Demo(dir);
  const Outcome whole = dir.Moldar({"recover", "demo.dat", "new.dat"});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_THAT(whole.err, HasSubstr("300 records saved, 0 could not be read"));
  // new.dat did not exist before, so recover made it. Both files are saved to sequential form and
  // compared without regard to order.
  EXPECT_EQ(Entries(dir.Moldar({"save", "new.dat", "-"}).out), Entries(dir.Moldar({"save", "demo.dat", "-"}).out));
}

TEST(BatchCopy, CopyLeavesTheFreePagesOutAndKeepsEveryRecord) {
  Scratch dir;
  Demo(dir);
  // Free pages: half the records deleted through the record layer.
  {
    record::KeyedFile file(dir / "demo.dat", nullptr);
    file.Open(RM_MODE_NORMAL, "");
    ASSERT_EQ(file.Status(), 0);
    file.GetRecord(RM_OP_STEP_FIRST, 0);
    // An even i deletes the current record and returns to the first one left; an odd i steps past
    // that first record, so it stays and those behind it go. The limit ends the loop after i = 401
    // at the latest. That allows at most 201 deletes, so at least 99 of the 300 records remain to
    // be copied and compared.
    for (int i = 0; file.Status() == 0; ++i) {
      if (i % 2 == 0) file.Delete();
      file.GetRecord(i % 2 == 0 ? RM_OP_STEP_FIRST : RM_OP_STEP_NEXT, 0);
      if (i > 400) break;
    }
    // Closed before the copy, which opens the file from a process of its own.
    file.Close();
  }
  const Outcome copy = dir.Moldar({"copy", "demo.dat", "copy.dat"});
  ASSERT_EQ(copy.exit_code, 0) << copy.err;
  EXPECT_EQ(Entries(dir.Moldar({"save", "copy.dat", "-"}).out), Entries(dir.Moldar({"save", "demo.dat", "-"}).out));
  // The deletes leave unused space in demo.dat that the copy does not take over, so equal records
  // must fit in a smaller file.
  EXPECT_LT(std::filesystem::file_size(dir / "copy.dat"), std::filesystem::file_size(dir / "demo.dat"));
  EXPECT_EQ(dir.Moldar({"verify", "copy.dat"}).exit_code, 0);
  EXPECT_EQ(dir.Moldar({"copy", "demo.dat", "copy.dat"}).exit_code, 1);  // never over a file
}

// A writer in another process moves one unit from the first record to the
// last in each transaction, in bursts; a copy that saw one state of the
// file holds the same total as the file always does.
TEST(BatchCopy, CopyWhileAnotherProcessWritesHoldsOneStateOfTheFile) {
  Scratch dir;
  ASSERT_EQ(dir.Moldar({"create", "live.dat", "-"}, "record-length 12\npage-size 1024\nkey 1 8 string\n").exit_code, 0);
  dir.Write("live.layout", "id 1 8 string\nbalance 9 4 integer\n");
  std::vector<std::string> records;
  // Each record is an 8-digit id followed by a 4-byte balance of 100, so the file's total is 2000
  // * 100 = 200000. The leading zeros make the string order of the key match the number order.
  for (int i = 0; i < 2000; ++i) {
    // Eight digits and the closing zero byte; the zero is left out of the record.
    char id[9];
    std::snprintf(id, sizeof id, "%08d", i);
    records.push_back(std::string(id, 8) + Le32(100));
  }
  ASSERT_EQ(dir.Moldar({"load", "live.dat", "-"}, SequentialFile(records)).exit_code, 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    // The child opens the file itself after the fork, so the two processes share no open file
    // object and meet through the file alone.
    record::KeyedFile file(dir / "live.dat", nullptr);
    file.Open(RM_MODE_NORMAL, "");
    // Reads the first or last record by key, changes its balance in the buffer and writes it back.
    // The balance lies at offset 8, which the layout calls position 9 because it counts from 1.
    auto move = [&](int16_t operation, int32_t delta) {
      file.GetRecord(operation, 0);
      int32_t balance = 0;
      std::memcpy(&balance, file.DataBuffer() + 8, 4);
      balance += delta;
      std::memcpy(file.DataBuffer() + 8, &balance, 4);
      file.Update();
    };
    // 12 bursts of 10 transactions move 120 units, so the first balance ends at 100 - 120 = -20,
    // which the signed field can hold. The pauses give a copy quiet moments as well as busy ones.
    // Any bad status ends both loops.
    for (int burst = 0; burst < 12 && file.Status() == 0; ++burst) {
      for (int t = 0; t < 10 && file.Status() == 0; ++t) {
        file.BeginTransaction();
        move(RM_OP_GET_FIRST, -1);
        move(RM_OP_GET_LAST, +1);
        file.EndTransaction();
      }
      ::usleep(40000);
    }
    // The child leaves through _exit. Returning would run the rest of the test a second time in
    // this process, along with the cleanup of the objects it shares by inheritance.
    file.Close();
    ::_exit(file.Status() == 0 ? 0 : 1);
  }
  for (int i = 0; i < 6; ++i) {
    const std::string name = "copy" + std::to_string(i) + ".dat";
    const Outcome copy = dir.Moldar({"copy", "live.dat", name, "--quiet"});
    ASSERT_EQ(copy.exit_code, 0) << copy.err;
    const Outcome exported = dir.Moldar({"export", name, "--layout", "live.layout", "--format", "json"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    // A copy that caught a transaction halfway, with the unit taken but not yet given, would add
    // up to 199999.
    int64_t total = 0;
    const nlohmann::json all = nlohmann::json::parse(exported.out);
    for (const auto& r : all) total += r["balance"].get<int64_t>();
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(total, 200000) << name;
    ::usleep(15000);
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  // The child exits with 0 if its file status was still 0 at the end, so this also shows that the
  // copies did not make the writer fail.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ---------------------------------------------------------------- verify

TEST(BatchVerify, AnIntactFileExitsZeroAndADamagedOrTruncatedOneThree) {
  Scratch dir;
  Demo(dir);
  const Outcome intact = dir.Moldar({"verify", "demo.dat"});
  EXPECT_EQ(intact.exit_code, 0) << intact.err;
  EXPECT_THAT(intact.out, HasSubstr("300 records"));
  EXPECT_THAT(intact.out, HasSubstr("no damage found"));
  const nlohmann::json intact_json = nlohmann::json::parse(dir.Moldar({"verify", "demo.dat", "--json"}).out);
  EXPECT_EQ(intact_json["ok"], true);
  EXPECT_EQ(intact_json["records"], 300);

  // One byte changed in the middle of a data page.
  std::string bytes = dir.Read("demo.dat");
  dir.Write("damaged.dat", bytes);
  // XOR with a value other than zero changes the byte whatever it was, so the file is certain to
  // differ from the intact one.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  dir.Write("damaged.dat", bytes);
  const Outcome damaged = dir.Moldar({"verify", "damaged.dat"});
  EXPECT_EQ(damaged.exit_code, 3) << damaged.out << damaged.err;
  EXPECT_THAT(damaged.out, HasSubstr("problem"));
  // The exit code must not depend on the output form: with --json the damage is in the text and
  // the code is still 3.
  const Outcome damaged_json = dir.Moldar({"verify", "damaged.dat", "--json"});
  EXPECT_EQ(damaged_json.exit_code, 3);
  const nlohmann::json j = nlohmann::json::parse(damaged_json.out);
  EXPECT_EQ(j["ok"], false);
  EXPECT_FALSE(j["problems"].empty());

  const std::string whole = dir.Read("demo.dat");
  // The cuts range from half a file to 10 bytes. Even so short a rest counts as damage, with code
  // 3, and not as a file that failed to open, with code 1.
  for (const size_t keep : {whole.size() / 2, size_t{700}, size_t{10}}) {
    SCOPED_TRACE(keep);
    dir.Write("cut.dat", whole.substr(0, keep));
    const Outcome cut = dir.Moldar({"verify", "cut.dat"});
    EXPECT_EQ(cut.exit_code, 3) << cut.out << cut.err;
  }
}

// ---------------------------------------------------------------- owner

TEST(BatchOwner, TheOwnerComesFromMoldarOwner) {
  Scratch dir;
  Demo(dir);
  {
    // The owner is set through the record layer and the file closed, so that the commands below
    // meet it from outside.
    record::KeyedFile file(dir / "demo.dat", nullptr);
    file.Open(RM_MODE_NORMAL, "");
    file.SetOwner("Secret1", 2);  // owner required, records encrypted
    ASSERT_EQ(file.Status(), 0);
    file.Close();
  }
  const Outcome without = dir.Moldar({"stat", "demo.dat"});
  EXPECT_EQ(without.exit_code, 1);
  EXPECT_THAT(without.err, HasSubstr("status 51"));
  // Besides the status, the message has to name the variable that supplies the owner.
  EXPECT_THAT(without.err, HasSubstr("MOLDAR_OWNER"));
  // A wrong owner gives the same status as none at all.
  const Outcome wrong = dir.Moldar({"stat", "demo.dat"}, "", {{"MOLDAR_OWNER", "nope"}});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_THAT(wrong.err, HasSubstr("status 51"));
  const Outcome right = dir.Moldar({"export", "demo.dat", "--format", "jsonl"}, "", {{"MOLDAR_OWNER", "Secret1"}});
  EXPECT_EQ(right.exit_code, 0) << right.err;
  EXPECT_THAT(right.out, HasSubstr("\"key1\":1001"));
  // In jsonl each record ends with one newline, so the newlines count the records.
  EXPECT_EQ(std::count(right.out.begin(), right.out.end(), '\n'), 300);
  // Messages must not repeat the owner name.
  EXPECT_EQ(right.err.find("Secret1"), std::string::npos);
}

// ---------------------------------------------------------------- export and import

// Every field type, at the lengths the type has.
const char* const kEveryTypeLayout =
    "# every field type\n"
    "id 1 4 integer\n"
    "name 5 12 string\n"
    "f4 17 4 float\n"
    "f8 21 8 float\n"
    "day 29 4 date\n"
    "at 33 4 time\n"
    "dec 37 5 decimal decimals=2\n"
    "cash 42 6 money\n"
    "flag 48 1 logical\n"
    "num 49 6 numeric decimals=1\n"
    "bf4 55 4 bfloat\n"
    "bf8 59 8 bfloat\n"
    "ls 67 10 lstring\n"
    "zs 77 10 zstring\n"
    "u2 87 2 unsigned\n"
    "auto 89 4 autoinc\n"
    "i8 93 8 integer\n"
    "raw 101 6 bytes\n"
    "blank 107 6 string null=20\n";  // 113..120 left to the layout's own bytes field

// Must equal the record-length in the descriptions that create every.dat.
constexpr size_t kEveryTypeLength = 120;

// A record whose every field holds a value of its type (well-formed), or
// random bytes (most of which no type reads as a value).
std::string EveryTypeRecord(uint32_t id, std::mt19937& random) {
  std::string r(kEveryTypeLength, '\0');
  // The random bytes are laid down first. Even ids keep them apart from the id, which is the
  // unique key and has to be known; odd ids overwrite the named fields with proper values.
  for (char& c : r) c = static_cast<char>(random());
  r.replace(0, 4, Le32(id));
  if (id % 2 == 0) return r;
  // Takes positions counted from 1, as in the layout text, so the two can be compared directly.
  // Each value must be as long as its field, or random bytes would be left at its end.
  auto put = [&](size_t position, const std::string& bytes) { r.replace(position - 1, bytes.size(), bytes); };
  put(5, std::string("M\x81ller\x01\\\xE1\x7F  ", 12));  // code-page 437 text, control bytes, a backslash
  // Every third id stores minus zero, whose sign is easily lost on the way through text.
  put(17, Raw(id % 3 == 0 ? -0.0f : 0.1f * static_cast<float>(id)));
  put(21, Raw(id % 5 == 0 ? 1e308 : -1.0 / static_cast<double>(id)));
  // Day, month, then the year low byte first. For id 1 that is 12, 5 and 1901.
  put(29, std::string("\x0c\x05", 2) + Le16(static_cast<uint16_t>(1900 + id)));
  // Hundredths, seconds, minutes, hours: 99, 59, 59, 23.
  put(33, std::string("\x63\x3b\x3b\x17", 4));
  // Two digits to a byte with the sign in the last half byte, where c is plus. The digits 123456
  // with two decimals read as 1234.56.
  put(37, std::string("\x00\x01\x23\x45\x6c", 5));
  // The same packing with d for minus: 999999 becomes -9999.99.
  put(42, std::string("\x00\x00\x09\x99\x99\x9d", 6));
  put(48, std::string(1, static_cast<char>(id % 4 == 1)));
  // The last character carries both a digit and the sign: J stands for 1 and minus. The digits
  // 1231 with one decimal give -123.1.
  put(49, "00123J");
  put(55, std::string("\x00\x00\x00\x81", 4));                  // 1.0
  put(59, std::string("\x00\x00\x00\x00\x00\x00\xC0\x82", 8));  // -3.0
  // The first byte is the length, 3, and the rest of the field is filled with zero bytes.
  put(67, std::string("\x03"
                      "abc\0\0\0\0\0\0",
                      10));
  // The text ends at the first zero byte. FE is a character beyond ASCII, so its conversion is
  // tried in this type too.
  put(77, std::string("hi\xFE\0\0\0\0\0\0\0", 10));
  put(87, Le16(65535));
  put(89, Le32(static_cast<uint32_t>(-7)));
  put(93, Raw(static_cast<int64_t>(-9000000000000000000)));
  put(107, std::string(6, ' '));  // null
  return r;
}

struct ExchangeFormat {
  std::string name;
};

TEST(BatchExchange, ExportThenImportIntoACloneGivesBackEveryRecordByteForByte) {
  Scratch dir;
  ASSERT_EQ(dir.Moldar({"create", "every.dat", "-"},
                       "record-length 120\npage-size 1024\nkey  1 4 integer\nkey  107 6 string duplicates null "
                       "null=20\n")
                .exit_code,
            0);
  dir.Write("every.layout", kEveryTypeLayout);
  // The seed is fixed, so a failure comes back with the same records on the next run.
  std::mt19937 random(19);
  std::vector<std::string> records;
  for (uint32_t id = 1; id <= 200; ++id) records.push_back(EveryTypeRecord(id, random));
  ASSERT_EQ(dir.Moldar({"load", "every.dat", "-"}, SequentialFile(records)).exit_code, 0);
  const std::vector<std::string> expected = Entries(SequentialFile(records));
  // Settles first that load and save alone keep the records, so a difference found below comes
  // from export or import.
  ASSERT_EQ(Differences(Entries(dir.Moldar({"save", "every.dat", "-"}).out), expected), 0u);

  for (const std::string format : {"csv", "jsonl", "json"}) {
    // The second layout holds nothing but a comment, so the key segments serve as the fields. The
    // bytes outside them must still travel with the record, or the comparison at the end would
    // fail.
    for (const bool with_layout : {true, false}) {
      SCOPED_TRACE(format + (with_layout ? " with the layout" : " with the key segments"));
      const std::string target = format + (with_layout ? "-typed.dat" : "-keys.dat");
      // The file name joins format and layout kind, giving six different targets, each an empty
      // clone.
      ASSERT_EQ(dir.Moldar({"clone", "every.dat", target}).exit_code, 0);
      dir.Write("keys.layout", "# none: the key segments\n");
      const std::vector<std::string> layout_args = {"--layout", with_layout ? "every.layout" : "keys.layout"};
      std::vector<std::string> export_args = {"export", "every.dat", "--format", format};
      export_args.insert(export_args.end(), layout_args.begin(), layout_args.end());
      const Outcome exported = dir.Moldar(export_args);
      ASSERT_EQ(exported.exit_code, 0) << exported.err;
      dir.Write("data." + format, exported.out);
      std::vector<std::string> import_args = {"import", target, "data." + format, "--format", format};
      // Import is given the same layout as export, since the field names in the data have to be
      // found in it.
      import_args.insert(import_args.end(), layout_args.begin(), layout_args.end());
      const Outcome imported = dir.Moldar(import_args);
      ASSERT_EQ(imported.exit_code, 0) << imported.err;
      EXPECT_THAT(imported.err, HasSubstr("200 records imported"));
      const std::vector<std::string> got = Entries(dir.Moldar({"save", target, "-"}).out);
      EXPECT_EQ(got.size(), expected.size());
      EXPECT_EQ(Differences(got, expected), 0u);
    }
  }
}

TEST(BatchExchange, FieldsAreExportedAsTypedJsonValues) {
  Scratch dir;
  ASSERT_EQ(dir.Moldar({"create", "every.dat", "-"},
                       "record-length 120\npage-size 1024\nkey  1 4 integer\nkey  107 6 string duplicates null "
                       "null=20\n")
                .exit_code,
            0);
  dir.Write("every.layout", kEveryTypeLayout);
  std::mt19937 random(7);
  ASSERT_EQ(dir.Moldar({"load", "every.dat", "-"}, SequentialFile({EveryTypeRecord(1, random)})).exit_code, 0);
  // No --layout is given: every.layout is found through the name it shares with every.dat.
  const Outcome run = dir.Moldar({"export", "every.dat", "--format", "json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json all = nlohmann::json::parse(run.out);
  ASSERT_EQ(all.size(), 1u);
  const nlohmann::json& r = all[0];
  EXPECT_EQ(r["id"], 1);
  // From the bytes of record 1: 81 becomes ü and E1 becomes ß by code page 437, the control bytes
  // 01 and 7F become \x01 and \x7f, the backslash is doubled so that it cannot be read as such an
  // escape, and the two blanks at the end are dropped.
  EXPECT_EQ(r["name"], "M\u00FCller\\x01\\\\\u00DF\\x7f");
  EXPECT_FLOAT_EQ(r["f4"].get<float>(), 0.1f);
  EXPECT_DOUBLE_EQ(r["f8"].get<double>(), -1.0);
  EXPECT_EQ(r["day"], "1901-05-12");
  EXPECT_EQ(r["at"], "23:59:59.99");
  // Comparing the dumped text checks that the value is a JSON number and not a string, and that
  // its digits came through unchanged.
  EXPECT_EQ(r["dec"].dump(), "1234.56");
  EXPECT_EQ(r["cash"].dump(), "-9999.99");
  EXPECT_EQ(r["flag"], true);
  EXPECT_EQ(r["num"].dump(), "-123.1");
  EXPECT_DOUBLE_EQ(r["bf4"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(r["bf8"].get<double>(), -3.0);
  EXPECT_EQ(r["ls"], "abc");
  EXPECT_EQ(r["zs"], "hi\u25A0");
  EXPECT_EQ(r["u2"], 65535);
  EXPECT_EQ(r["auto"], -7);
  EXPECT_EQ(r["i8"], -9000000000000000000LL);
  // The field is filled with blanks and the layout declares null=20, the code of a blank, so it is
  // exported as null and not as empty text.
  EXPECT_TRUE(r["blank"].is_null());
  EXPECT_TRUE(r["raw"].is_string());
  // The layout ends at byte 112. The bytes from 113 on are exported as a field named after their
  // first position, so that nothing of the record is lost.
  EXPECT_TRUE(r["_bytes_113"].is_string());
}

TEST(BatchExchange, ExportAlongAKeyFollowsItsOrder) {
  Scratch dir;
  Demo(dir);
  const Outcome by_name = dir.Moldar({"export", "demo.dat", "--key", "2", "--format", "jsonl"});
  ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
  std::vector<std::string> names;
  size_t at = 0;
  // Cuts the output at each newline and parses every line by itself, as each must be a complete
  // JSON value.
  for (size_t nl; (nl = by_name.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    names.push_back(nlohmann::json::parse(by_name.out.substr(at, nl - at))["key2"]);
  }
  ASSERT_EQ(names.size(), 300u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The demo file has 5 keys, so 6 is a proper number that this file does not have. It still
  // counts as a usage error.
  EXPECT_EQ(dir.Moldar({"export", "demo.dat", "--key", "6"}).exit_code, 2);
}

struct BadImport {
  std::string name;
  std::string format;
  std::string input;
  // The expected message. When it closes with "; " and a count, the test takes the number of
  // records kept from there.
  std::string says;
  size_t kept = 0;  // when `says` does not end in the count
};

TEST(BatchExchange, ImportStopsAtABadEntryNamingItAndKeepsTheRecordsBefore) {
  const std::vector<BadImport> cases = {
      {"csv value", "csv", "id,name\r\n1,one\r\n2,two\r\nthree,3\r\n4,four\r\n",
       "entry 3 (line 4): field id: not an integer; 2 records imported and kept"},
      {"csv cells", "csv", "id,name\r\n1,one\r\n2\r\n", "entry 2 (line 3): 1 cells where the header has 2; 1 records"},
      {"csv quote", "csv", "id,name\r\n1,one\r\n2,\"two\r\n",
       "entry 2 (line 3): a quoted field that begins on line 3 is not closed; 1 records"},
      {"csv column", "csv", "id,nom\r\n1,one\r\n", "column 'nom' is no field of the layout; 0 records"},
      {"jsonl range", "jsonl", "{\"id\":1,\"name\":\"one\"}\n{\"id\":2,\"name\":\"two\"}\n{\"id\":3000000000}\n",
       "entry 3 (line 3): field id: out of the range of a 4-byte integer; 2 records"},
      {"jsonl syntax", "jsonl", "{\"id\":1}\n{\"id\":2,}\n", "entry 2 (line 2): not JSON at byte ", 1},
      {"jsonl long text", "jsonl", "{\"id\":1,\"name\":\"far too long a name\"}\n",
       "entry 1 (line 1): field name: text longer than the field (8 bytes); 0 records"},
      {"json duplicate", "json", "[{\"id\":1},{\"id\":2},{\"id\":1}]",
       "entry 3: status 5: Duplicate keys not allowed; 2 records"},
      {"json nested", "json", "[{\"id\":1},{\"id\":[2]}]",
       "entry 2: a field's value is a number, text, true, false or null; 1 records"},
  };
  for (const BadImport& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    ASSERT_EQ(dir.Moldar({"create", "a.dat", "-"}, "record-length 12\npage-size 512\nkey 1 4 integer\n").exit_code, 0);
    // The layout shares the name of a.dat, so import finds it without an option.
    dir.Write("a.layout", "id 1 4 integer\nname 5 8 string\n");
    const Outcome run = dir.Moldar({"import", "a.dat", "-", "--format", c.format}, c.input);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr(c.says));
    // stoul reads the digits after the last "; " and stops at the blank: "...; 2 records" gives 2.
    // A message without that mark uses the case's own kept.
    const size_t kept =
        c.says.find("; ") != std::string::npos ? std::stoul(c.says.substr(c.says.rfind("; ") + 2)) : c.kept;
    EXPECT_THAT(run.err, HasSubstr(std::to_string(kept) + " records imported and kept"));
    // The count in the message is compared with the records really in the file.
    EXPECT_EQ(Entries(dir.Moldar({"save", "a.dat", "-"}).out).size(), kept);
  }
}

TEST(BatchExchange, ALayoutFileWithAnErrorNamesItsLineAndField) {
  Scratch dir;
  Demo(dir);
  // Positions count from 1 and include the last byte: a field of 4 bytes at 99 ends at 99 + 4 - 1
  // = 102, past the 100 of the demo record. The exporter's own fields, such as _rest, begin with
  // an underscore, so a layout name like _id could be mistaken for one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"id 1 4 integr\n", "line 1: id: unknown type 'integr'"},
      {"id 1 4 integer\nname 3 10 string\n", "name: overlaps the field id"},
      {"\nid 99 4 integer\n", "line 2: id: ends at byte 102, past the record length 100"},
      {"_id 1 4 integer\n", "line 1: _id: a name is"},
      {"id 1 4 integer\nid 5 4 integer\n", "line 2: id: named twice"},
      {"id 1 4 integer decimals\n", "line 1: id: unknown setting 'decimals'"},
  };
  for (const auto& [text, says] : cases) {
    SCOPED_TRACE(says);
    dir.Write("l.layout", text);
    const Outcome run = dir.Moldar({"export", "demo.dat", "--layout", "l.layout"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("l.layout: " + says));
    // The layout is checked in full before any record is written, so a bad one leaves no partial
    // output.
    EXPECT_EQ(run.out, "");
  }
}

TEST(BatchExchange, VariableLengthRecordsKeepTheirVariablePart) {
  Scratch dir;
  ASSERT_EQ(
      dir.Moldar({"create", "v.dat", "-"}, "record-length 8\npage-size 1024\nfile-flags variable\nkey 1 4 integer\n")
          .exit_code,
      0);
  std::mt19937 random(3);
  std::vector<std::string> records;
  for (uint32_t id = 1; id <= 50; ++id) {
    // Four bytes of id and four of text make up the fixed 8. Behind them come 0 to 299 more bytes,
    // so a record may also have no variable part. The loop below starts at 8 to leave the fixed
    // part alone.
    std::string r = Le32(id) + "abcd" + std::string(random() % 300, '\0');
    for (size_t i = 8; i < r.size(); ++i) r[i] = static_cast<char>(random());
    records.push_back(r);
  }
  ASSERT_EQ(dir.Moldar({"load", "v.dat", "-"}, SequentialFile(records)).exit_code, 0);
  for (const std::string format : {"csv", "jsonl", "json"}) {
    SCOPED_TRACE(format);
    const std::string target = format + ".dat";
    ASSERT_EQ(dir.Moldar({"clone", "v.dat", target}).exit_code, 0);
    const Outcome exported = dir.Moldar({"export", "v.dat", "--format", format});
    ASSERT_EQ(exported.exit_code, 0);
    // The bytes past the fixed length are exported under this name, from which import rebuilds
    // each record at its own length.
    EXPECT_THAT(exported.out, HasSubstr("_rest"));
    ASSERT_EQ(dir.Moldar({"import", target, "-", "--format", format}, exported.out).exit_code, 0);
    EXPECT_EQ(Differences(Entries(dir.Moldar({"save", target, "-"}).out), Entries(SequentialFile(records))), 0u);
  }
}

// ---------------------------------------------------------------- stat

TEST(BatchStat, StatShowsTheDefinitionAndCounts) {
  Scratch dir;
  Demo(dir);
  const Outcome text = dir.Moldar({"stat", "demo.dat"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_THAT(text.out, HasSubstr("records        300\n"));
  // The text numbers keys and segments from 1, while the JSON arrays count from 0: key 3 here is
  // key_segments[2] below, with its two segments.
  EXPECT_THAT(text.out, HasSubstr("key 3 segment 2: position 73, length 5, type string"));
  const Outcome json = dir.Moldar({"stat", "demo.dat", "--json"});
  ASSERT_EQ(json.exit_code, 0);
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["records"], 300);
  EXPECT_EQ(j["record_length"], 100);
  EXPECT_EQ(j["keys"], 5);
  ASSERT_EQ(j["key_segments"].size(), 5u);
  // The outer index is the key and the inner one the segment. The first key has 300 distinct
  // values in 300 records, one for each.
  EXPECT_EQ(j["key_segments"][0][0]["distinct_values"], 300);
  EXPECT_EQ(j["key_segments"][2].size(), 2u);
}

}  // namespace
}  // namespace moldar::cli::testing
