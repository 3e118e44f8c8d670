// Status values of the engine: the record manager's own codes, carried as a
// 16-bit integer through every internal call. 0 is success.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "engine/thread_annotations.h"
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

// Runs body (returning a Status) and turns an allocation failure inside it
// into RM_STATUS_OUT_OF_MEMORY. The standard containers report a failed
// allocation only by throwing; the engine catches it where the undo of
// what body began lives (the write in progress, the read, the commit), so
// that the failure is a status and the file stays as it was. (A pass-through
// for the lock analysis: a body marked REQUIRES is checked as a function of
// its own, and its caller holds the lock.)
template <typename Body>
Status CatchAllocationFailure(Body&& body) NO_THREAD_SAFETY_ANALYSIS {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return RM_STATUS_OUT_OF_MEMORY;
  } catch (const std::length_error&) {  // a size no allocation could meet
    return RM_STATUS_OUT_OF_MEMORY;
  }
}

}  // namespace moldar::engine
