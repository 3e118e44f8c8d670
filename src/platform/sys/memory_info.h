// The free-memory figure: the memory the system can still give to programs
// (MemAvailable), and its text in a narrow field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moldar::sys {

// MemAvailable of /proc/meminfo in bytes (on kernels without it, MemFree +
// Buffers + Cached). False when it cannot be read.
bool ReadMemAvailable(uint64_t& bytes);

// The same from the text of /proc/meminfo.
bool ParseMemAvailable(std::string_view meminfo, uint64_t& bytes);

// `bytes` in decimal when the digits fit in `width` columns, otherwise in
// whole KiB, MiB, GiB or TiB with the suffix K, M, G or T (rounded down),
// the first that fits: 123456 in 6 columns is "123456", 16 GiB is "16384M".
// When even the largest unit does not fit, that form is returned anyway.
std::string FormatMemoryFigure(uint64_t bytes, int width);

}  // namespace moldar::sys
