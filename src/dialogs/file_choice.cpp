/*
 * Runs the file dialogs for the commands and turns their outcome into plain values, with an empty
 * optional for a cancelled dialog. Each routine owns its dialog and runs it by reference, so the
 * fields can still be read after it has closed. The two confirm functions guard an existing
 * target: ConfirmReplace first sorts out the cases that need no question and leaves the rest to
 * ConfirmReplaceFile.
 */
#include "dialogs/file_choice.h"

#include <sys/stat.h>

#include <memory>

#include "dialogs/open_file_dialog.h"
#include "platform/ui/desktop.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program.h"
#include "record_manager.h"

namespace moldar::dialogs {

std::optional<OpenFileChoice> OpenFileCommand(ui::Program& program, std::string_view default_extension) {
  auto dialog = std::make_unique<OpenFileDialog>("*." + std::string(default_extension), "Open File",
                                                 kOwnerLineOption | kOpenModeOption);
  // Compared with cmCancel and not with cmOK, because a choice can end in cmOpenChosen as well as
  // in cmOK.
  if (program.ExecuteDialog(*dialog) == ui::cmCancel) return std::nullopt;
  OpenFileChoice choice;
  choice.name = dialog->GetFileName();
  choice.open_mode = dialog->OpenMode();
  choice.owner = dialog->OwnerName();
  return choice;
}

std::optional<OpenFileChoice> ChooseSourceFile(ui::Program& program, std::string title) {
  auto dialog = std::make_unique<OpenFileDialog>("*.*", std::move(title), kOwnerLineOption);
  if (program.ExecuteDialog(*dialog) == ui::cmCancel) return std::nullopt;
  OpenFileChoice choice;
  choice.name = dialog->GetFileName();
  choice.owner = dialog->OwnerName();
  return choice;
}

std::optional<std::string> ChooseTargetFile(ui::Program& program, std::string title) {
  auto dialog = std::make_unique<FileDialog>("*.*", std::move(title), "File~n~ame", kFileNameHistory);
  if (program.ExecuteDialog(*dialog) == ui::cmCancel) return std::nullopt;
  return dialog->GetFileName();
}

bool ConfirmReplace(const std::string& path, const std::string& source) {
  struct stat st {
  }, source_st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  // Equal device and inode numbers mean the same file even under two spellings, such as
  // "/data/A.DAT" and a symbolic link to it, which comparing the paths would miss. When the source
  // cannot be looked up, the check is passed over and the question may follow.
  if (::stat(source.c_str(), &source_st) == 0 && st.st_dev == source_st.st_dev && st.st_ino == source_st.st_ino)
    return true;
  if (RecordManagerIsSideFile(path.c_str()) != 0) return true;
  return ConfirmReplaceFile(path);
}

bool ConfirmReplaceFile(const std::string& path) {
  struct stat st {};
  // Looked up here too, since this function is also called on its own. stat follows symbolic
  // links, so a link to a regular file counts as one; directories and devices are not asked about.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last part of the path is shown: "/data/A.DAT" asks about "A.DAT". Any answer but Yes,
  // including closing the box, keeps the file.
  return ui::MessageBox(name + " exists.\nReplace it?", ui::kMessageConfirmation | ui::kMessageYesButton |
                                                            ui::kMessageNoButton | ui::kMessageDefaultNo) == ui::cmYes;
}

}  // namespace moldar::dialogs
