/*
 * Looks up named figures line by line in the text of /proc/meminfo and shortens byte counts for
 * display. ReadMemAvailable gathers the whole file first, since a line could otherwise be split
 * between two reads, and hands it to ParseMemAvailable.
 */
#include "memory_info.h"

#include <cstdio>

namespace moldar::sys {
namespace {

// The value of "Name:   1234 kB" in bytes.
bool Field(std::string_view text, std::string_view name, uint64_t& bytes) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The name must start the line and end at the colon, so "Cached" does not pick up
    // "SwapCached:".
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    size_t i = name.size() + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    uint64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      // Leaves room for the multiplication and for a last digit of up to 9, so the next line
      // cannot wrap.
      if (value > (UINT64_MAX - 9) / 10) return false;
      value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    while (i < line.size() && line[i] == ' ') ++i;
    std::string_view unit = line.substr(i);
    if (unit == "kB") {
      if (value > UINT64_MAX / 1024) return false;
      value *= 1024;
    } else if (!unit.empty()) {
      return false;
    }
    bytes = value;
    return true;
  }
  return false;
}

}  // namespace

bool ParseMemAvailable(std::string_view meminfo, uint64_t& bytes) {
  if (Field(meminfo, "MemAvailable", bytes)) return true;
  uint64_t free_bytes = 0, buffers = 0, cached = 0;
  if (!Field(meminfo, "MemFree", free_bytes)) return false;
  // Results are ignored here: a missing field leaves its 0 and adds nothing to the sum.
  Field(meminfo, "Buffers", buffers);
  Field(meminfo, "Cached", cached);
  bytes = free_bytes + buffers + cached;
  return true;
}

bool ReadMemAvailable(uint64_t& bytes) {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return ParseMemAvailable(text, bytes);
}

std::string FormatMemoryFigure(uint64_t bytes, int width) {
  std::string text = std::to_string(bytes);
  if (static_cast<int>(text.size()) <= width) return text;
  static constexpr char kSuffix[] = {'K', 'M', 'G', 'T'};
  uint64_t value = bytes;
  for (char suffix : kSuffix) {
    // Each round divides the last quotient, not the original: 123456 in 4 columns becomes 120 and
    // stops at "120K".
    value /= 1024;
    text = std::to_string(value) + suffix;
    if (static_cast<int>(text.size()) <= width) break;
  }
  return text;
}

}  // namespace moldar::sys
