/*
 * Turns the program's arguments into a list of actions in the order given, plus help and version
 * flags and error texts. The argv form copies its arguments and calls the span form, which does
 * the parsing. A bad option adds an error text and parsing goes on, so one pass collects all
 * errors; nothing is opened or printed here.
 */
#include "app/command_line.h"

#include "platform/text/cp437.h"
#include "platform/text/number_text.h"

namespace moldar::app {

// Returns 0 for failure, which cannot clash with a result because 1 is the least number accepted.
// "300" gives 0 too, so the cast never cuts a value.
uint8_t InterruptFromOption(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  const std::string upper = text::UpperCaseCp437(value);
  const std::optional<int32_t> number = text::TextToNumber(upper);
  if (!number || *number < 1 || *number > 255) return 0;
  return static_cast<uint8_t>(*number);
}

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  bool options_end = false;
  for (const std::string& arg : args) {
    // Tested before the single dash, which would match these arguments too. After "--" both tests
    // are off, so "-x" becomes a file name.
    if (!options_end && arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') {
      if (arg == "--") {
        options_end = true;
      } else if (arg == "--help") {
        line.help = true;
      } else if (arg == "--version") {
        line.version = true;
      } else {
        line.errors.push_back("unknown option '" + arg + "'");
      }
      continue;
    }
    if (!options_end && !arg.empty() && arg[0] == '-') {
      // A lone "-" is skipped without an error, and arg[1] exists from here on.
      if (arg.size() < 2) continue;
      // "-i123" works like "-I123", while the long options must match exactly.
      const uint8_t letter = text::UpperCaseCp437(static_cast<uint8_t>(arg[1]));
      if (letter == 'I') {
        const uint8_t number = InterruptFromOption(std::string_view(arg).substr(2));
        if (number != 0) {
          CommandLineItem item;
          item.kind = CommandLineItem::Kind::kSetInterrupt;
          item.interrupt = number;
          line.items.push_back(std::move(item));
        } else {
          line.errors.push_back("option '" + arg + "' needs an interrupt number from 1 to 255 (-I123, -I$7B)");
        }
      } else {
        line.errors.push_back("unknown option '" + arg + "'");
      }
      continue;
    }
    if (arg.empty()) continue;
    CommandLineItem item;
    item.kind = CommandLineItem::Kind::kOpenFile;
    item.file_name = arg;
    line.items.push_back(std::move(item));
  }
  return line;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program name. A null pointer becomes an empty string, which the
  // parser skips.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return ParseCommandLine(args);
}

std::string UsageText(std::string_view program_name) {
  std::string text = "Usage: ";
  text += program_name.empty() ? std::string_view("moldar") : program_name;
  text +=
      " [-I<number>] [FILE...]\n"
      "A full-screen utility for keyed record files.\n"
      "\n"
      "  FILE          open the record file at start (several are opened in turn)\n"
      "  -I<number>    reach the record manager through interrupt <number>,\n"
      "                1 to 255, decimal or $-hexadecimal (-I123, -I$7B)\n"
      "  --help        show this text and exit\n"
      "  --version     show the version and exit\n"
      "\n"
      "Environment: MOLDAR_SETUP names the setup file; MOLDAR_ENGINE_INT the\n"
      "interrupt the built-in record manager answers at (default $7B).\n";
  return text;
}

std::string VersionText() { return "MOLDAR Version 1.00 S\n"; }

}  // namespace moldar::app
