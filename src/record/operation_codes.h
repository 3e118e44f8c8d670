// Record-manager operation codes and lock biases under the names the file
// object and the commands use; the values are the engine's.
#pragma once

#include <cstdint>

#include "record_manager.h"

namespace moldar::record {

enum Operation : int16_t {
  kOpOpen = RM_OP_OPEN,
  kOpClose = RM_OP_CLOSE,
  kOpInsert = RM_OP_INSERT,
  kOpUpdate = RM_OP_UPDATE,
  kOpDelete = RM_OP_DELETE,
  kOpGetEqual = RM_OP_GET_EQUAL,
  kOpGetNext = RM_OP_GET_NEXT,
  kOpGetPrevious = RM_OP_GET_PREVIOUS,
  kOpGetGreater = RM_OP_GET_GREATER,
  kOpGetGreaterOrEqual = RM_OP_GET_GREATER_OR_EQUAL,
  kOpGetLess = RM_OP_GET_LESS,
  kOpGetLessOrEqual = RM_OP_GET_LESS_OR_EQUAL,
  kOpGetFirst = RM_OP_GET_FIRST,
  kOpGetLast = RM_OP_GET_LAST,
  kOpCreate = RM_OP_CREATE,
  kOpStat = RM_OP_STAT,
  kOpBeginTransaction = RM_OP_BEGIN_TRANSACTION,
  kOpEndTransaction = RM_OP_END_TRANSACTION,
  kOpAbortTransaction = RM_OP_ABORT_TRANSACTION,
  kOpGetPosition = RM_OP_GET_POSITION,
  kOpGetDirect = RM_OP_GET_DIRECT,
  kOpStepNext = RM_OP_STEP_NEXT,
  kOpUnload = RM_OP_STOP,
  kOpVersion = RM_OP_VERSION,
  kOpUnlock = RM_OP_UNLOCK,
  kOpReset = RM_OP_RESET,
  kOpSetOwner = RM_OP_SET_OWNER,
  kOpClearOwner = RM_OP_CLEAR_OWNER,
  kOpStepFirst = RM_OP_STEP_FIRST,
  kOpStepLast = RM_OP_STEP_LAST,
  kOpStepPrevious = RM_OP_STEP_PREVIOUS,
  kOpCheckFile = RM_OP_CHECK_FILE,
};

// Added to the code of a get, step or direct read.
enum LockBias : int16_t {
  kNoLock = 0,
  kSingleWaitLock = RM_LOCK_SINGLE_WAIT,
  kSingleNoWaitLock = RM_LOCK_SINGLE_NOWAIT,
  kMultipleWaitLock = RM_LOCK_MULTIPLE_WAIT,
  kMultipleNoWaitLock = RM_LOCK_MULTIPLE_NOWAIT,
};

}  // namespace moldar::record
