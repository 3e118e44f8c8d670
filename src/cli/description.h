// The description of a file's definition: the text `describe` prints and
// `create` reads, one setting per line.
//
//     # comment (from '#' to the end of the line)
//     record-length 120
//     page-size 1024
//     file-flags variable compression free-space=20
//     preallocate 8
//     key  1 4 integer duplicates modifiable
//     part 5 10 string descending
//     key  15 8 zstring null null=20
//     collating 00010203...          (265 bytes in hex)
//
// `key` starts a key with its first segment, `part` adds a segment to the
// key above it: POSITION (1-based), LENGTH, TYPE (a key type's name, or
// `untyped` for a segment without the extended-type flag), then its flags
// and null value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record/file_layout.h"

namespace moldar::cli {

struct DescriptionError {
  size_t line = 0;
  std::string field;
  std::string message;
  std::string Text() const;
};

// The text for a definition as Stat returned it (`length` bytes).
std::string FormatDescription(const record::FileSpecBuffer& definition, uint16_t length);

// The definition Create takes, and its length. False with *error.
bool ParseDescription(std::string_view text, record::FileSpecBuffer* definition, uint16_t* length,
                      DescriptionError* error);

}  // namespace moldar::cli
