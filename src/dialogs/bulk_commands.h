// The whole-file commands of the File menu: Recover, Load, Save and Clone.
// Each chooses the source file (an Open dialog with the owner line), opens
// it into the application's file object with the command's mode, chooses
// the second file, runs the file object's operation with a ProgressWindow,
// reports the outcome in an information box, and closes the file again.
// For each: the source dialog and mode; the second dialog; whether the
// progress window shows the end of the file; its title; the messages.
//
// - Recover: "Record File to Recover", read only; "New File"; not shown;
//   "Recovering File"; "<n> records Recovered!" / "Error, file not
//   recovered!".
// - Load: "Record File to Load", accelerated; "DOS Input File"; shown;
//   "Loading File"; "<n> records Loaded!" / "Error, file not loaded!".
// - Save: "Record File to Save", read only; "DOS Output File"; not shown;
//   "Saving File"; "<n> records Saved!" / "Error, file not saved!".
// - Clone: "File to Clone", normal; "New File"; shown; no progress window;
//   "File cloned!" (failures: the error dialog; the source's own name:
//   nothing).
//
// Failed record-manager calls are reported by the file's error policy as
// they happen. The file object is left with no file open.
#pragma once

namespace moldar::record {
class KeyedFile;
class ErrorPolicy;
}  // namespace moldar::record

namespace moldar::ui {
class Program;
}

namespace moldar::dialogs {

void RecoverCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy);
void LoadCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy);
void SaveCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy);
void CloneCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy);

}  // namespace moldar::dialogs
