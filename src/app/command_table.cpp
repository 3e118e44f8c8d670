/*
 * Maps a command number to the routine that carries it out. FindCommand scans kTable, where an
 * entry covers a closed range of numbers, and hands back the matching entry; running its routine
 * with the app and the command is left to the caller. The small functions ahead of the table adapt
 * calls of different shapes to the one CommandRoutine signature, passing on the app's File and
 * Policy where the call wants them. An entry that spans several commands needs a routine that
 * looks at its command argument, since nothing else tells those commands apart.
 */
#include "app/command_table.h"

#include <array>
#include <cstring>
#include <optional>

#include "app/app_commands.h"
#include "app/help_topics.h"
#include "app/option_commands.h"
#include "app/print_command.h"
#include "app/record_commands.h"
#include "app/set_owner_dialog.h"
#include "app/settings.h"
#include "app/utility_app.h"
#include "dialogs/bulk_commands.h"
#include "dialogs/create_file_command.h"
#include "dialogs/file_choice.h"
#include "dialogs/page_size_dialog.h"
#include "dialogs/statistics_window.h"
#include "platform/ui/commands.h"
#include "views/buffer_window_commands.h"
#include "views/fields_window.h"
#include "views/key_browser_window.h"
#include "views/search_command.h"
#include "views/typed_key_dialog.h"

namespace moldar::app {

namespace {

// Turns a function that takes just the app into a CommandRoutine. F is a template argument, so
// each use in kTable is a plain function pointer with no stored state. The command number is
// dropped, which suits entries where first equals last.
template <void (*F)(UtilityApp&)>
void Plain(UtilityApp& app, uint16_t) {
  F(app);
}

void Tile(UtilityApp& app, uint16_t) { app.Tile(); }
void Cascade(UtilityApp& app, uint16_t) { app.Cascade(); }
void About(UtilityApp& app, uint16_t) { app.AboutBox(); }
// Serves the whole range cmGetNext..cmStepPrevious, so the command number has to be translated
// into the operation to run. Lock, KeyPath and DefaultColors also cover ranges and pass the number
// on for the same reason.
void Get(UtilityApp& app, uint16_t command) { GetAndShow(app, GetOperationFor(command)); }
void Lock(UtilityApp& app, uint16_t command) { SetLockMode(app, command); }
void KeyPath(UtilityApp& app, uint16_t command) { SelectKeyPath(app, command); }
void Statistics(UtilityApp& app, uint16_t) { dialogs::OpenStatisticsWindow(app, app.File); }
void DataBuffer(UtilityApp& app, uint16_t) { views::OpenDataBufferWindow(app, app.File); }
void KeyBuffer(UtilityApp& app, uint16_t) { views::OpenKeyBufferWindow(app, app.File); }
void BrowseKeys(UtilityApp& app, uint16_t) { views::OpenKeyBrowserWindow(app, app.File); }
void Fields(UtilityApp& app, uint16_t) { views::OpenFieldsWindow(app, app.File); }
void TypedKey(UtilityApp& app, uint16_t) { views::TypedKeyCommand(app, app.File); }
void Search(UtilityApp& app, uint16_t) { views::SearchCommand(app, app.File); }
void VideoMode(UtilityApp& app, uint16_t) { ToggleVideoMode(app); }
void DefaultColors(UtilityApp& app, uint16_t command) { DefaultColorsCommand(app, command); }
void Recover(UtilityApp& app, uint16_t) { dialogs::RecoverCommand(app, app.File, app.Policy); }
void Load(UtilityApp& app, uint16_t) { dialogs::LoadCommand(app, app.File, app.Policy); }
void Save(UtilityApp& app, uint16_t) { dialogs::SaveCommand(app, app.File, app.Policy); }
void Clone(UtilityApp& app, uint16_t) { dialogs::CloneCommand(app, app.File, app.Policy); }
void Create(UtilityApp& app, uint16_t) { dialogs::CreateFileCommand(app, app.File, app.Policy); }
void PageSize(UtilityApp& app, uint16_t) { dialogs::PageSizeCommand(app); }

// Asks for the file first and opens it afterwards; without a choice nothing is opened.
void Open(UtilityApp& app, uint16_t) {
  std::optional<dialogs::OpenFileChoice> choice = dialogs::OpenFileCommand(app, DefaultExtension);
  if (!choice) return;
  OpenNamedFile(app, choice->name, choice->open_mode, choice->owner);
  // The owner name is overwritten as soon as the open call returns, so this copy does not linger
  // in memory. explicit_bzero is used because a compiler may drop a plain memset on data that is
  // not read again.
  explicit_bzero(choice->owner.data(), choice->owner.size());
}

// The ranges rely on the numeric order of the command constants: a constant given a value between
// cmGetNext and cmStepPrevious is routed to Get without any change here. Ranges must not overlap
// unless the earlier entry is meant to win.
constexpr CommandEntry kTable[] = {
    {ui::cmTile, ui::cmTile, Tile},
    {ui::cmCascade, ui::cmCascade, Cascade},
    {cmOpen, cmOpen, Open},
    {cmRecover, cmRecover, Recover},
    {cmLoad, cmLoad, Load},
    {cmSave, cmSave, Save},
    {cmClone, cmClone, Clone},
    {cmCreate, cmCreate, Create},
    {cmCloseFile, cmCloseFile, Plain<CloseFileAskedCommand>},
    {cmGetNext, cmStepPrevious, Get},
    {cmGetPosition, cmGetPosition, Plain<ShowPosition>},
    {cmGetDirect, cmGetDirect, Plain<GetDirectCommand>},
    {cmInsert, cmInsert, Plain<InsertCommand>},
    {cmUpdate, cmUpdate, Plain<UpdateCommand>},
    {cmDelete, cmDelete, Plain<DeleteCommand>},
    {cmBeginTransaction, cmBeginTransaction, Plain<BeginTransactionCommand>},
    {cmAbortTransaction, cmAbortTransaction, Plain<AbortTransactionCommand>},
    {cmEndTransaction, cmEndTransaction, Plain<EndTransactionCommand>},
    {cmStatistics, cmStatistics, Statistics},
    {cmDataBuffer, cmDataBuffer, DataBuffer},
    {cmKeyBuffer, cmKeyBuffer, KeyBuffer},
    {cmUnlockAll, cmUnlockAll, Plain<UnlockAllCommand>},
    {cmBrowseKeys, cmBrowseKeys, BrowseKeys},
    {cmFields, cmFields, Fields},
    {cmTypedKey, cmTypedKey, TypedKey},
    {cmSearch, cmSearch, Search},
    {cmSetOwner, cmSetOwner, Plain<SetOwnerCommand>},
    {cmClearOwner, cmClearOwner, Plain<ClearOwnerCommand>},
    {cmUnloadManager, cmUnloadManager, Plain<UnloadCommand>},
    {cmManagerVersion, cmManagerVersion, Plain<VersionCommand>},
    {cmResetManager, cmResetManager, Plain<ResetCommand>},
    {cmChangeInterrupt, cmChangeInterrupt, Plain<ChangeInterruptCommand>},
    {cmPageSize, cmPageSize, PageSize},
    {cmAbout, cmAbout, About},
    {cmColors, cmColors, Plain<ColorsCommand>},
    {cmSaveSetup, cmSaveSetup, Plain<SaveSetupCommand>},
    {cmLoadSetup, cmLoadSetup, Plain<LoadSetupCommand>},
    {cmBufferSize, cmBufferSize, Plain<BufferSizeCommand>},
    {cmColorPalette, cmMonochromePalette, DefaultColors},
    {cmToggleVideo, cmToggleVideo, VideoMode},
    {cmDefaultExtension, cmDefaultExtension, Plain<DefaultExtensionCommand>},
    {cmClearBuffer, cmClearBuffer, Plain<ClearBufferCommand>},
    {cmPrint, cmPrint, Plain<PrintCommand>},
    {cmOutputDevice, cmOutputDevice, Plain<OutputDeviceCommand>},
    {cmKeysHelp, cmKeysHelp, Plain<KeysHelpCommand>},
    {cmNoLocks, cmMultipleWaitLocks, Lock},
    {cmInputKeyPath, kLastOutputKeyPath, KeyPath},
};

}  // namespace

// Both ends of a range count, so cmNoLocks and cmMultipleWaitLocks both find the Lock entry. The
// scan stops at the first match.
const CommandEntry* FindCommand(uint16_t command) {
  for (const CommandEntry& entry : kTable)
    if (command >= entry.first && command <= entry.last) return &entry;
  // The pointers returned above refer to the static table and stay valid while the program runs.
  return nullptr;
}

}  // namespace moldar::app
