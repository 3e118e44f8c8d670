// The disk's own price of durability: one 4 KB write plus fdatasync,
// measured in the same directory and run as the durable inserts.
#pragma once

#include <cstddef>
#include <string>

namespace moldar::bench {

// Microseconds per write-and-sync, over count writes of block_bytes (at
// most 4 MiB) at rotating offsets of a preallocated file under dir; a
// negative value when the file could not be made or written (*why says
// why).
double TimeSyncedWrite(const std::string& dir, size_t count, std::string* why, size_t block_bytes = 4096);

}  // namespace moldar::bench
