/*
 * Picks the source of an open file's layout, reads it whole and has ParseLayout check it against
 * the record length and keys, or builds a default from the keys.
 */
#include "record/layout_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace moldar::record {

std::string LayoutFileBeside(const std::string& record_file) {
  const size_t slash = record_file.rfind('/');
  const size_t dot = record_file.rfind('.');
  // A dot counts when it lies in the last path component and does not start it: `/a.b/orders` and
  // `/a/.orders` both get `.layout` appended whole.
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? record_file.substr(0, dot) : record_file) + ".layout";
}

bool LayoutForFile(const KeyedFile& file, const std::string& path, RecordLayout* layout, std::string* error) {
  std::string source = path;
  // Existence is tested just for the neighbouring file; a missing file named in `path` is an
  // error.
  if (source.empty() && ::access(LayoutFileBeside(file.Name()).c_str(), F_OK) == 0) {
    source = LayoutFileBeside(file.Name());
  }
  if (source.empty()) {
    *layout = DefaultLayout(file.RecordLength(), file.VariableLengthRecords(), file.KeySegments());
    return true;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    *error = source + ": " + std::strerror(errno);
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    *error = source + ": the file could not be read";
    return false;
  }
  LayoutError parse_error;
  if (!ParseLayout(text, file.RecordLength(), file.VariableLengthRecords(), file.KeySegments(), layout, &parse_error)) {
    *error = source + ": " + parse_error.Text();
    return false;
  }
  return true;
}

}  // namespace moldar::record
