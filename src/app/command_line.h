// The command line: file names to open at start and the interrupt option.
//
// Arguments are taken from the first to the last. One that begins with '-'
// is an option: its second character is the option letter, in either case,
// and the rest is its value. "-I123" and "-I$7B" set the interrupt number
// (1..255). Any other option letter, another long option, or an -I value
// that selects no interrupt is a usage error (the program then says so on
// stderr and exits with 2); a lone "-" is ignored. "--help" and "--version"
// ask for the usage text and the version and nothing else is done; after "--" every argument is a file name. Any
// other argument, including one that begins with '/', is a file name and
// keeps its case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace moldar::app {

struct CommandLineItem {
  enum class Kind : uint8_t { kOpenFile, kSetInterrupt };
  Kind kind = Kind::kOpenFile;
  std::string file_name;  // kOpenFile
  uint8_t interrupt = 0;  // kSetInterrupt
};

struct CommandLine {
  std::vector<CommandLineItem> items;  // in the order given
  bool help = false;
  bool version = false;
  // One line per argument that is not a valid option ("unknown option
  // '-x'"); the program refuses to start when there is any.
  std::vector<std::string> errors;
};

// `args` without the program name.
CommandLine ParseCommandLine(std::span<const std::string> args);
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The interrupt number an "-I" value selects: a decimal or "$"-hexadecimal
// number from 1 to 255, trailing blanks allowed; 0 when it selects none.
uint8_t InterruptFromOption(std::string_view value);

// The texts --help and --version print (each ends with a line feed).
std::string UsageText(std::string_view program_name);
std::string VersionText();

}  // namespace moldar::app
