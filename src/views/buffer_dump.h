// The printed dump of a byte buffer, as the buffer windows print it:
//
//   ================================================================...  (80)
//   ASCII :
//   <every byte; those below 32 as spaces>
//   <empty line>
//   HEX :
//   <every byte as two upper-case hex digits, no separators>
//   <empty line>
//
// The whole buffer goes on one line per dump, however long it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace moldar::views {

class PrintFile;

inline constexpr size_t kDumpRuleWidth = 80;

// The dump lines themselves.
std::string AsciiDumpLine(std::span<const uint8_t> bytes);
std::string HexDumpLine(std::span<const uint8_t> bytes);

// The three lines of each part ("ASCII :" or "HEX :", the dump line, the
// empty line); false at the first failed write, after which nothing more is
// written.
bool WriteAsciiDump(PrintFile& out, std::span<const uint8_t> bytes);
bool WriteHexDump(PrintFile& out, std::span<const uint8_t> bytes);
// The line of 80 '='.
bool WriteDumpRule(PrintFile& out);

}  // namespace moldar::views
