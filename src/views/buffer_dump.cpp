/*
 * Formats a byte buffer as one text line, plain or hex, and writes it with its heading to a print
 * file. The line builders touch no file, so they can be used alone.
 */
#include "views/buffer_dump.h"

#include "views/print_file.h"

namespace moldar::views {

std::string AsciiDumpLine(std::span<const uint8_t> bytes) {
  std::string line(bytes.size(), ' ');
  // Only codes below 32 become spaces; bytes from 127 up pass through unchanged.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] >= 32) line[i] = static_cast<char>(bytes[i]);
  return line;
}

std::string HexDumpLine(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Byte 0x4A at index 3 puts '4' at 6 and 'A' at 7.
    line[2 * i] = kDigits[bytes[i] >> 4];
    line[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return line;
}

bool WriteAsciiDump(PrintFile& out, std::span<const uint8_t> bytes) {
  return out.WriteLine("ASCII :") && out.WriteLine(AsciiDumpLine(bytes)) && out.WriteLine("");
}

bool WriteHexDump(PrintFile& out, std::span<const uint8_t> bytes) {
  return out.WriteLine("HEX :") && out.WriteLine(HexDumpLine(bytes)) && out.WriteLine("");
}

bool WriteDumpRule(PrintFile& out) { return out.WriteLine(std::string(kDumpRuleWidth, '=')); }

}  // namespace moldar::views
