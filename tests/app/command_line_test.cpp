// The command line: options, file names and the interrupt number.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moldar::app {
namespace {

// Feeds argument lists to ParseCommandLine and checks the CommandLine it returns: items in the
// order given, each opening a file or setting the interrupt number, plus usage errors as finished
// texts and the help and version flags. Most tests use the vector form, which takes the arguments
// alone; the argc/argv form gets the program name in front and must drop it. The tests share no
// state and can run in any order.
TEST(CommandLineTest, InterruptOptionValues) {
  struct Case {
    const char* arg;
    int expected;  // 0: no interrupt set
  } cases[] = {
      {"-I$7B", 123}, {"-I123", 123}, {"-i123", 123},   {"-I$7b", 123}, {"-i$7b", 123}, {"-I1", 1},
      {"-I255", 255}, {"-I$FF", 255}, {"-I123  ", 123}, {"-I0", 0},     {"-I256", 0},   {"-Ixyz", 0},
      {"-I", 0},      {"-I$", 0},     {"-I-5", 0},      {"-I 5", 0},    {"-I12x", 0},   {"-I99999999999", 0},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(std::vector<std::string>{c.arg});
    // Zero can serve as the marker because it is itself refused: 1 and 255 are the accepted ends
    // of the table, 0 and 256 the refused neighbours.
    if (c.expected == 0) {
      EXPECT_TRUE(line.items.empty()) << c.arg;
      EXPECT_EQ(line.errors.size(), 1u) << c.arg << ": a value that selects nothing is a usage error";
      continue;
    }
    EXPECT_TRUE(line.errors.empty()) << c.arg;
    // ASSERT stops the test here, since indexing an empty items vector below would be undefined.
    ASSERT_EQ(line.items.size(), 1u) << c.arg;
    EXPECT_EQ(line.items[0].kind, CommandLineItem::Kind::kSetInterrupt) << c.arg;
    EXPECT_EQ(line.items[0].interrupt, c.expected) << c.arg;
  }
}

TEST(CommandLineTest, FileNamesKeepTheirCaseAndOrder) {
  // Six arguments give four items: "-x" becomes an error, and the lone "-" is dropped without one.
  // "$10" is hexadecimal, hence 16 below.
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>{"Data.dat", "-I$10", "/home/Me/Other.DAT", "-x", "-", "third"});
  ASSERT_EQ(line.items.size(), 4u);
  EXPECT_EQ(line.items[0].kind, CommandLineItem::Kind::kOpenFile);
  EXPECT_EQ(line.items[0].file_name, "Data.dat");
  EXPECT_EQ(line.items[1].kind, CommandLineItem::Kind::kSetInterrupt);
  EXPECT_EQ(line.items[1].interrupt, 16);
  // An argument that begins with '/' is a path, not an option.
  EXPECT_EQ(line.items[2].file_name, "/home/Me/Other.DAT");
  EXPECT_EQ(line.items[3].file_name, "third");
  EXPECT_FALSE(line.help);
  EXPECT_FALSE(line.version);
}

TEST(CommandLineTest, HelpVersionAndTheEndOfOptions) {
  const CommandLine help = ParseCommandLine(std::vector<std::string>{"a.dat", "--help"});
  EXPECT_TRUE(help.help);
  const CommandLine version = ParseCommandLine(std::vector<std::string>{"--version"});
  EXPECT_TRUE(version.version);
  EXPECT_TRUE(version.items.empty());
  // The "--" yields no item itself; after it even a valid "-I5" is a file name.
  const CommandLine rest = ParseCommandLine(std::vector<std::string>{"--", "-I5", "--help"});
  EXPECT_FALSE(rest.help);
  ASSERT_EQ(rest.items.size(), 2u);
  EXPECT_EQ(rest.items[0].file_name, "-I5");
  EXPECT_EQ(rest.items[1].file_name, "--help");
  EXPECT_NE(UsageText("moldar").find("Usage: moldar"), std::string::npos);
  EXPECT_NE(VersionText().find("Version 1.00 S"), std::string::npos);
}

TEST(CommandLineTest, UnknownOptionsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> errors;
  } cases[] = {
      {{"-x"}, {"unknown option '-x'"}},
      {{"a.dat", "--verbose", "-Z1"}, {"unknown option '--verbose'", "unknown option '-Z1'"}},
      {{"-", "a.dat"}, {}},
      {{"--", "-x", "--verbose"}, {}},  // file names after "--"
  };
  for (const Case& c : cases) {
    // Whole vectors are compared, so the wording, number and order of the errors all count. The
    // failure message uses front(), so a case needs at least one argument.
    EXPECT_EQ(ParseCommandLine(c.args).errors, c.errors) << c.args.front();
  }
}

TEST(CommandLineTest, ArgvForm) {
  const char* argv[] = {"moldar", "-I100", "x.dat", nullptr};
  const CommandLine line = ParseCommandLine(3, argv);
  ASSERT_EQ(line.items.size(), 2u);
  EXPECT_EQ(line.items[0].interrupt, 100);
  EXPECT_EQ(line.items[1].file_name, "x.dat");
}

}  // namespace
}  // namespace moldar::app
