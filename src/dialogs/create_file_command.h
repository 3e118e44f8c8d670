// The Create command: the file page and the key segment pages, walked with
// their buttons, then the file created through the application's file
// object with create mode -1.
//
// The values of every page live for the whole command, so a page shows
// what was last entered on it. The highest key page reached decides how
// many segments are added; Cancel on a key page clears that page, goes
// back to the file page and starts the count again from 0 (Create then
// gives "Invalid key definition." until a key page is left with OK, Next
// Key or Prev Key). OK on a key page acts as Prev Key. Next Key on the
// last segment (24) stays there. A creation the record manager refuses
// (reported through the error policy) returns to the file page; a
// successful one says "File creation successful." and broadcasts
// cmFileCreated to the program, whose answer is the no-file state (record
// commands disabled, file commands enabled): the command set is the
// application's, so the dialog only says what happened.
#pragma once

#include <array>
#include <cstdint>

#include "dialogs/create_file_data.h"

namespace moldar::record {
class KeyedFile;
class ErrorPolicy;
}  // namespace moldar::record

namespace moldar::ui {
class Program;
}

namespace moldar::dialogs {

// Broadcast after a successful creation; info: the file object, left closed.
enum : uint16_t { cmFileCreated = 1110 };

// What the command worked with, for the caller to look at afterwards.
struct CreateFileSession {
  CreateFileData file;
  std::array<KeySegmentData, kMaxCreateSegments> segments{};
  int highest_page = 0;
  bool keys_valid = true;
  bool created = false;
};

CreateFileSession CreateFileCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy);

// The creation itself: Init, collating sequence, segments 1..highestPage,
// Create. Returns the file object's status.
int16_t CreateDefinedFile(const CreateFileSession& session, record::KeyedFile& file, record::ErrorPolicy& policy);

}  // namespace moldar::dialogs
