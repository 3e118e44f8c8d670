/*
 * Runs whole-file operations on a file the user picks, using the caller's file object. Recover,
 * Load and Save differ only in a BulkCommand table entry and one call in RunBulk, while Clone has
 * its own short body. All four go through WithSourceFile, which opens the source, calls the given
 * body only if that worked, and closes the file afterwards. The body can therefore return early,
 * for example when the second dialog is cancelled, without closing anything itself.
 */
#include "dialogs/bulk_commands.h"

#include <string>

#include "dialogs/file_choice.h"
#include "dialogs/progress_window.h"
#include "platform/ui/message_box.h"
#include "record/error_status_set.h"
#include "record/keyed_file.h"
#include "record_manager.h"

namespace moldar::dialogs {
namespace {

constexpr int16_t kCreateMode = RM_CREATE_NO_REPLACE;

enum class Bulk { kRecover, kLoad, kSave };

struct BulkCommand {
  Bulk operation;
  const char* open_title;
  int16_t open_mode;
  const char* second_title;
  // When true, RunBulk takes the end-of-file status out of the file object's error statuses while
  // the operation runs.
  bool hide_end_of_file;
  const char* progress_title;
  const char* success;  // after the count
  const char* failure;
};

// Success texts begin with a space because OutcomeMessage puts the count directly before them, as
// in "300 records Recovered!".
constexpr BulkCommand kRecover{
    Bulk::kRecover,        "Record File to Recover",    -2, "New File", true, "Recovering File",
    " records Recovered!", "Error, file not recovered!"};
constexpr BulkCommand kLoad{Bulk::kLoad,        "Record File to Load",    -1, "DOS Input File", false, "Loading File",
                            " records Loaded!", "Error, file not loaded!"};
constexpr BulkCommand kSave{Bulk::kSave,       "Record File to Save",   -2, "DOS Output File", true, "Saving File",
                            " records Saved!", "Error, file not saved!"};

void Inform(const std::string& text) { ui::MessageBox(text, ui::kMessageInformation | ui::kMessageOkButton); }

// The message after a bulk operation. Success counts what is on disk; a
// failure says why, what the target holds, and where it stopped.
std::string OutcomeMessage(const BulkCommand& command, const record::BulkOutcome& outcome) {
  // Carries its own leading line break and is empty for a count of zero, so it can be appended
  // without a further test.
  const std::string unread =
      outcome.unread > 0 ? "\n" + std::to_string(outcome.unread) + " could not be read." : std::string();
  // With 298 stored and 2 unread, Recover reports "298 records Recovered!" and a second line "2
  // could not be read."; Save leaves the second line out.
  if (outcome.Ok()) {
    return std::to_string(outcome.stored) + command.success + (command.operation == Bulk::kSave ? "" : unread);
  }
  std::string text = std::string(command.failure) + "\n" + record::BulkFailureText(outcome) + ".";
  switch (command.operation) {
    case Bulk::kRecover:
      text += "\n" + std::to_string(outcome.stored) + " records stored in the new file." + unread;
      break;
    case Bulk::kLoad:
      text += "\n" + std::to_string(outcome.stored) + " records stored, stopped at entry " +
              std::to_string(outcome.stopped_at_entry) + ".";
      break;
    case Bulk::kSave:
      text += "\nThe output file is incomplete.";
      break;
  }
  return text;
}

// Steps 1, 2 and 4 of every command: choose and open the source, run
// `with_open` while it is open with status 0, close it.
template <typename WithOpen>
void WithSourceFile(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy, const char* title,
                    int16_t mode, WithOpen with_open) {
  const auto source = ChooseSourceFile(program, title);
  // No choice ends the command before the file object is touched.
  if (!source) return;
  file.Init(source->name, &policy);
  file.Open(mode, source->owner);
  if (file.IsOpen() && file.Status() == 0) with_open();
  // Tested again instead of sharing the branch above, so that a file which is open with a non-zero
  // status is closed as well. If the open failed, neither Close nor Done is called.
  if (file.IsOpen()) {
    file.Close();
    file.Done();
  }
}

void RunBulk(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy, const BulkCommand& command) {
  WithSourceFile(program, file, policy, command.open_title, command.open_mode, [&] {
    const auto target = ChooseTargetFile(program, command.second_title);
    if (!target) return;
    // Save replaces its output file; Recover creates a new file and never
    // replaces one.
    if (command.operation == Bulk::kSave && !ConfirmReplace(*target, file.Name())) return;
    // For Load the set is empty, so the remove and add calls below need no condition of their own.
    const record::ErrorStatusSet removed =
        command.hide_end_of_file ? record::ErrorStatusSet{RM_STATUS_END_OF_FILE} : record::ErrorStatusSet{};
    // Must be paired with AddErrorStatuses at the end. The file object outlives this command, so a
    // return added in between would leave it with the shortened set for later commands.
    file.RemoveErrorStatuses(removed);
    ProgressWindow progress(program, command.progress_title);
    record::BulkOutcome outcome;
    switch (command.operation) {
      case Bulk::kRecover:
        outcome = file.Recover(*target, &progress);
        break;
      case Bulk::kLoad:
        outcome = file.LoadFromSequential(*target, &progress);
        break;
      case Bulk::kSave:
        outcome = file.SaveToSequential(*target, &progress);
        break;
    }
    // The outcome is shown before the progress window is told it is done, and while the source
    // file is still open, since WithSourceFile closes it only after this body returns.
    Inform(OutcomeMessage(command, outcome));
    progress.Done();
    file.AddErrorStatuses(removed);
  });
}

}  // namespace

void RecoverCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy) {
  RunBulk(program, file, policy, kRecover);
}

void LoadCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy) {
  RunBulk(program, file, policy, kLoad);
}

void SaveCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy) {
  RunBulk(program, file, policy, kSave);
}

void CloneCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy) {
  WithSourceFile(program, file, policy, "File to Clone", 0, [&] {
    const auto target = ChooseTargetFile(program, "New File");
    if (!target) return;
    // The result is read from the source's file object, which stays open until WithSourceFile
    // closes it.
    file.CloneTo(*target, kCreateMode);
    if (file.Status() == 0) Inform("File cloned!");
  });
}

}  // namespace moldar::dialogs
