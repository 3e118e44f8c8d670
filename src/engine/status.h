// Status values of the engine: the record manager's own codes, carried as a
// 16-bit integer through every internal call. 0 is success.
#pragma once

#include <cstdint>

#include "record_manager.h"

namespace moldar::engine {

using Status = int16_t;

inline constexpr Status kOk = RM_STATUS_OK;

// Propagates a failing status to the caller.
#define RM_TRY(expr)                                  \
  do {                                                \
    const ::moldar::engine::Status rm_try_s = (expr); \
    if (rm_try_s != 0) return rm_try_s;               \
  } while (0)

}  // namespace moldar::engine
