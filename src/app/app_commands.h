// The application's command numbers, command ranges and broadcast codes.
// Commands 0..255 can be disabled through the command set; the check-mark
// commands from 1000 up are always enabled.
#pragma once

#include <cstdint>

#include "record_manager.h"
#include "views/broadcasts.h"

namespace moldar::app {

enum : uint16_t {
  // File menu: commands that need no open file.
  cmOpen = 100,
  cmRecover = 101,
  cmLoad = 102,
  cmSave = 103,
  cmClone = 104,
  cmCreate = 105,
  // Commands that need an open file.
  cmCloseFile = 110,
  cmGetNext = 111,
  cmGetPrevious = 112,
  cmGetFirst = 113,
  cmGetLast = 114,
  cmGetEqual = 115,
  cmGetGreater = 116,
  cmGetGreaterOrEqual = 117,
  cmGetLess = 118,
  cmGetLessOrEqual = 119,
  cmStepFirst = 120,
  cmStepLast = 121,
  cmStepNext = 122,
  cmStepPrevious = 123,
  cmGetPosition = 124,
  cmGetDirect = 125,
  cmInsert = 126,
  cmUpdate = 127,
  cmDelete = 128,
  cmBeginTransaction = 129,
  cmAbortTransaction = 130,
  cmEndTransaction = 131,
  cmStatistics = 140,
  cmDataBuffer = 141,
  cmKeyBuffer = 142,
  cmUnlockAll = 143,
  cmBrowseKeys = 144,
  cmFields = 145,
  cmTypedKey = 146,
  cmSearch = 147,
  cmSetOwner = 150,
  cmClearOwner = 151,
  // The record manager itself.
  cmUnloadManager = 201,
  cmManagerVersion = 202,
  cmResetManager = 203,
  cmChangeInterrupt = 204,
  // Misc and options.
  cmPageSize = 205,
  cmAbout = 206,
  cmColors = 207,
  cmSaveSetup = 208,
  cmLoadSetup = 209,
  cmBufferSize = 210,
  cmColorPalette = 211,
  cmBlackWhitePalette = 212,
  cmMonochromePalette = 213,
  cmToggleVideo = 214,
  cmDefaultExtension = 215,
  cmClearBuffer = 216,
  cmPrint = 217,
  cmOutputDevice = 218,
  cmKeysHelp = 219,  // every key of the program, in the help window
  // Check-mark items.
  cmNoLocks = 1000,
  cmSingleNowaitLocks = 1001,
  cmSingleWaitLocks = 1002,
  cmMultipleNowaitLocks = 1003,
  cmMultipleWaitLocks = 1004,
  cmInputKeyPath = 1005,   // + k for key path k + 1 (k = 0..23)
  cmOutputKeyPath = 1029,  // + k
};

// Broadcasts: those of the record views (cmBuffersChanged, cmPrintView),
// defined with them.
using views::cmBuffersChanged;
using views::cmPrintView;

// Key paths per submenu.
inline constexpr int kMaxKeyPaths = RM_MAX_KEYS;
inline constexpr uint16_t kLastInputKeyPath = cmInputKeyPath + kMaxKeyPaths - 1;    // 1028
inline constexpr uint16_t kLastOutputKeyPath = cmOutputKeyPath + kMaxKeyPaths - 1;  // 1052

// Command ranges (inclusive) enabled and disabled together.
struct CommandRange {
  uint16_t first;
  uint16_t last;
};
inline constexpr CommandRange kFileCommands{100, 105};
inline constexpr CommandRange kRecordCommands{110, 160};
inline constexpr CommandRange kManagerCommands{100, 203};
// The check-mark items: the menu bar moves the mark of any of these.
inline constexpr CommandRange kCheckCommands{1000, 1100};

}  // namespace moldar::app
