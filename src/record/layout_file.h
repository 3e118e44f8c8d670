// Finding and reading the layout of an open file: a layout file given by
// name, else NAME.layout beside the record file (its extension replaced),
// else the key segments.
#pragma once

#include <string>

#include "record/keyed_file.h"
#include "record/record_layout.h"

namespace moldar::record {

// The layout file beside a record file: `customers.dat` -> `customers.layout`.
std::string LayoutFileBeside(const std::string& record_file);

// The layout for `file` (open): from `path` when not empty, else from the
// file beside it when there is one, else the key segments. False with a
// message (the layout file's name, then the error) in *error.
bool LayoutForFile(const KeyedFile& file, const std::string& path, RecordLayout* layout, std::string* error);

}  // namespace moldar::record
