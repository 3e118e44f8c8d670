// What lay behind a failing status: the system call that failed on this
// thread during the call in progress, its errno and what the engine was
// doing, kept as a short text such as "disk full while writing the
// journal". RecordManagerStatusDetail (include/record_manager.h) hands it
// out. Recording never allocates: the text lives in a fixed buffer of the
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace moldar::engine {

// Notes a failed system call: its errno, what was being done ("writing",
// "syncing", ...) and the path of the file it was done to, which names
// the file's part (the journal, the shared region, ...). The last one of a
// call is kept.
void NoteSystemFailure(int error, const char* doing, std::string_view path);

// Notes a record lock another process holds (status 84): the record's
// position and the holder's process id (0 when not known). The errno
// handed out with it is 0.
void NoteLockConflict(uint32_t address, int32_t holder);

// Forgets the detail (a call begins, or one ended well).
void ClearStatusDetail();

// The errno noted last (0 when none) and its text, cut to size - 1 bytes
// and ended by a zero.
int CopyStatusDetail(char* text, size_t size);

}  // namespace moldar::engine
