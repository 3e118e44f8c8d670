// What the bulk operations report their running count to.
#pragma once

#include <cstdint>

namespace moldar::record {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Called with 0 at the start of a walk, then at every tenth record, and
  // with the exact count at the end.
  virtual void ShowCount(int32_t count) = 0;
};

}  // namespace moldar::record
