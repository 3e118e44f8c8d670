// Choosing files through the file dialogs: the Open command's routine and
// the two choices the whole-file commands make.
//
//   if (auto c = dialogs::OpenFileCommand(app, app::DefaultExtension))
//     app::OpenNamedFile(app, c->name, c->open_mode, c->owner);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moldar::ui {
class Program;
}  // namespace moldar::ui

namespace moldar::dialogs {

struct OpenFileChoice {
  std::string name;  // full path
  int16_t open_mode = 0;
  std::string owner;  // trimmed
};

// The routine of the Open command: "Open File" with the wildcard "*." +
// `default_extension`, the owner line and the open modes. Nothing when the
// user cancels or the dialog cannot be built; the dialog is disposed of in
// every case.
std::optional<OpenFileChoice> OpenFileCommand(ui::Program& program, std::string_view default_extension);

// The source file of Recover, Load, Save and Clone: an Open dialog titled
// `title` with the wildcard "*.*" and the owner line (the mode is not
// asked; open_mode stays 0).
std::optional<OpenFileChoice> ChooseSourceFile(ui::Program& program, std::string title);
// Their second file: a file dialog titled `title`, "*.*", "File~n~ame",
// history list 1.
std::optional<std::string> ChooseTargetFile(ui::Program& program, std::string title);
// Before a command replaces `path` with what it makes of `source`: true
// when no regular file of that name exists, or when the user answers Yes
// to "Replace it?" (No is the default, so Enter alone keeps the file). A
// target the command will refuse anyway (the source itself, a side file of
// an open record file) is not asked about.
bool ConfirmReplace(const std::string& path, const std::string& source);
// The question alone: true when `path` names no regular file, or when the
// user answers Yes to "<name> exists. Replace it?" (No by default).
bool ConfirmReplaceFile(const std::string& path);

}  // namespace moldar::dialogs
