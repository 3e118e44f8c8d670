// Texts for record-manager statuses and operation codes, as the error
// dialog and the messages show them.
#pragma once

#include <cstdint>
#include <string_view>

namespace moldar::record {

// Message for a status code; "Unknown error" for a code without one.
std::string_view StatusText(int16_t status);

// Name of an operation code without lock bias; "Unknown operation" for a
// code without one.
std::string_view OperationName(int16_t operation);

}  // namespace moldar::record
