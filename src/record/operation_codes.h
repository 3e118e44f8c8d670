// Record-manager operation codes and lock biases, as the file object and
// the commands name them.
#pragma once

#include <cstdint>

namespace moldar::record {

enum Operation : int16_t {
  kOpOpen = 0,
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,
  kOpDelete = 4,
  kOpGetEqual = 5,
  kOpGetNext = 6,
  kOpGetPrevious = 7,
  kOpGetGreater = 8,
  kOpGetGreaterOrEqual = 9,
  kOpGetLess = 10,
  kOpGetLessOrEqual = 11,
  kOpGetFirst = 12,
  kOpGetLast = 13,
  kOpCreate = 14,
  kOpStat = 15,
  kOpBeginTransaction = 19,
  kOpEndTransaction = 20,
  kOpAbortTransaction = 21,
  kOpGetPosition = 22,
  kOpGetDirect = 23,
  kOpStepNext = 24,
  kOpUnload = 25,
  kOpVersion = 26,
  kOpUnlock = 27,
  kOpReset = 28,
  kOpSetOwner = 29,
  kOpClearOwner = 30,
  kOpStepFirst = 33,
  kOpStepLast = 34,
  kOpStepPrevious = 35,
};

// Added to the code of a get, step or direct read.
enum LockBias : int16_t {
  kNoLock = 0,
  kSingleWaitLock = 100,
  kSingleNoWaitLock = 200,
  kMultipleWaitLock = 300,
  kMultipleNoWaitLock = 400,
};

}  // namespace moldar::record
