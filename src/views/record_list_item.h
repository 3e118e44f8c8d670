// One line of the key browser: where its record lives and what it shows.
#pragma once

#include <cstdint>
#include <string>

namespace moldar::views {

struct RecordListItem {
  int32_t position = -1;  // physical position (Get Position), -1 when unknown
  std::string text;       // CP437, at most 255 characters
};

}  // namespace moldar::views
