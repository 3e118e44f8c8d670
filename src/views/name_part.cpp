#include "views/name_part.h"

namespace moldar::views {

std::string TitleNamePart(std::string_view file_name) {
  const size_t slash = file_name.rfind('/');
  std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  size_t chars = 0;
  size_t end = 0;
  while (end < name.size()) {
    // Skip the continuation bytes of the code point that starts at `end`.
    size_t next = end + 1;
    while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80) ++next;
    if (++chars > kMaxTitleNameChars) break;
    end = next;
  }
  return std::string(name.substr(0, end));
}

}  // namespace moldar::views
