// Directory listing with DOS-style entries: the attribute (0x10 for a
// directory), the modification time as a packed DOS date and time (clamped
// to 1980..2107), the size in 64 bits, and the name as it is on disk. Names
// that begin with '.' are never listed. Failures are errno values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos_time.h"
#include "wildcard.h"

namespace moldar::sys {

enum FileAttribute : uint8_t {
  kAttrReadOnly = 0x01,  // this process may not write it
  kAttrSystem = 0x04,    // neither a regular file nor a directory (device, pipe, socket)
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,  // every regular file
};

struct DirEntry {
  std::string name;
  uint8_t attr = 0;
  uint32_t date_time = kDosEpoch;
  uint64_t size = 0;

  bool IsDirectory() const { return (attr & kAttrDirectory) != 0; }
};

struct ListOptions {
  bool files = true;                     // regular files (symbolic links to them included)
  bool directories = true;               // directories (and links to them)
  bool special = false;                  // devices, pipes and sockets
  std::string pattern = "*";             // WildcardMatch over the name
  bool pattern_for_directories = false;  // by default directories are listed whatever their name
  size_t max_entries = 0;                // 0: no limit
};

// Appends the entries of `directory` to `out`, in the order the system
// gives them. Returns 0, or the errno of opening or reading the directory
// (ENOENT, ENOTDIR, EACCES, ...; the entries read before a read error stay
// in `out`), or ENOBUFS when `max_entries` were listed and more remained.
// Entries that vanish or cannot be looked up meanwhile (a dangling link) are
// left out.
int ListDirectory(const std::string& directory, const ListOptions& options, std::vector<DirEntry>& out);

// The entry of one path (its name is the path's name part; "/" for the
// root). Returns 0 or an errno value.
int StatEntry(const std::string& path, DirEntry& out);

}  // namespace moldar::sys
