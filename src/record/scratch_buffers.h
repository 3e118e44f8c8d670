// Private buffers of one call whose content is neither prepared nor read,
// large enough for whatever the record manager may return into them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "record/file_layout.h"
#include "record/keyed_file.h"

namespace moldar::record {

struct ScratchBuffers {
  std::array<uint8_t, kPositionBlockSize> position{};
  std::array<uint8_t, 256> data{};
  std::array<uint8_t, kMaxKeyLength> key{};
  uint16_t data_length = static_cast<uint16_t>(256);
};

// A file name as the key buffer of Open and Create carries it: the name,
// then a zero byte when there is room for one.
struct NameKeyBuffer {
  std::array<uint8_t, kMaxKeyLength> bytes{};
};

// True when `name` can be sent as it stands: at most kMaxFileNameLength
// bytes and no zero byte.
bool FileNameSendable(std::string_view name);
NameKeyBuffer MakeNameKey(std::string_view name);

// Overwrites `size` bytes in a way the compiler keeps.
void WipeBytes(void* data, size_t size);

}  // namespace moldar::record
