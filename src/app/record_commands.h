// The record commands: opening and closing the file, key path and lock
// mode, gets and steps, record positions, insert, update, delete,
// transactions, unlocking, the owner, and the record manager itself. Each
// routine works on the application's File and reports success in an
// information box; failed calls have already been reported by the error
// policy, and the routine then skips its message and what follows it.
#pragma once

#include <cstdint>
#include <string_view>

namespace moldar::app {

class UtilityApp;

// Opens `name` into the application's File (closing a file still open
// first). On success: "File open successful.", both key-path submenus
// rebuilt, the file commands disabled and the record commands enabled, no
// valid position, no locks, key path 1.
void OpenNamedFile(UtilityApp& app, std::string_view name, int16_t open_mode, std::string_view owner);
// The state with no file open: the record commands disabled, the file
// commands enabled. Also the answer to dialogs::cmFileCreated.
void EnterNoFileState();
// 110, and at shut-down, unload and reset: closes the file when it is open
// ("File close successful."; the record commands disabled, the file
// commands enabled), then releases its buffers and closes the windows,
// whether or not the close succeeded.
void CloseFileCommand(UtilityApp& app);
// The Close command itself: SettleOpenTransaction first, then as above.
void CloseFileAskedCommand(UtilityApp& app);
// Before Exit, Close or opening another file while a transaction is open:
// asks whether to End (commit) it, Abort it, or Cancel what was asked
// (the default). True when the command may go on: no transaction, or it
// was ended or aborted.
bool SettleOpenTransaction(UtilityApp& app);

// 111..123: a get or step with the record-manager operation `op`; on
// failure the last good record is read again silently. The buffers are
// broadcast as changed in every case.
void GetAndShow(UtilityApp& app, int16_t op);
// The get or step operation code of command 111..123, or -1.
int16_t GetOperationFor(uint16_t command);
void ShowPosition(UtilityApp& app);             // 124
void GetDirectCommand(UtilityApp& app);         // 125
void InsertCommand(UtilityApp& app);            // 126
void UpdateCommand(UtilityApp& app);            // 127
void DeleteCommand(UtilityApp& app);            // 128
void BeginTransactionCommand(UtilityApp& app);  // 129
void AbortTransactionCommand(UtilityApp& app);  // 130
void EndTransactionCommand(UtilityApp& app);    // 131
void UnlockAllCommand(UtilityApp& app);         // 143
void ClearOwnerCommand(UtilityApp& app);        // 151
void UnloadCommand(UtilityApp& app);            // 201
void VersionCommand(UtilityApp& app);           // 202
void ResetCommand(UtilityApp& app);             // 203
void ChangeInterruptCommand(UtilityApp& app);   // 204
void ClearBufferCommand(UtilityApp& app);       // 216

// 1000..1004: the lock mode's check mark and LockBias.
void SetLockMode(UtilityApp& app, uint16_t command);
// The LockBias of a lock-mode command (0 for any other).
uint16_t LockBiasFor(uint16_t command);
// 1005..1052: key path k checked in both submenus and made current.
void SelectKeyPath(UtilityApp& app, uint16_t command);
// The key-path submenu of `first` (1005 or 1029) gets one item per key of
// the file: "Key  1" stays, "  Key  2" ... follow.
void RebuildKeyPathMenu(UtilityApp& app, uint16_t first);

// Reads the record at LastPosition again without lock and without
// reporting an invalid address (status 43); PositionValid follows.
void ReReadLastRecord(UtilityApp& app);

}  // namespace moldar::app
