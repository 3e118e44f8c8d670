/*
 * Walks the user through the pages that define a new file and then creates it. CreateFileCommand
 * is a loop over a page number, 0 for the file page and 1 upwards for key segments. RunPage shows
 * one page and copies its values to and from the session, and the command that closed the page
 * selects the next step. CreateDefinedFile turns the finished session into calls on the file
 * object and needs no dialog.
 */
#include "dialogs/create_file_command.h"

#include <algorithm>
#include <memory>

#include "dialogs/create_file_dialog.h"
#include "dialogs/file_choice.h"
#include "dialogs/key_segment_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program.h"
#include "record/keyed_file.h"
#include "record_manager.h"

namespace moldar::dialogs {
namespace {

constexpr int16_t kCreateMode = RM_CREATE_NO_REPLACE;

// Runs one page; false when the program refused to build it.
bool RunPage(ui::Program& program, CreateFileSession& s, int page, uint16_t& result) {
  if (page == 0) {
    auto dialog = std::make_unique<CreateFileDialog>();
    if (!dialog->Valid(ui::cmValid)) return false;
    dialog->SetValues(s.file);
    result = program.ExecuteDialog(*dialog);
    // Values are read back whichever button closed the page, so moving between pages loses
    // nothing, although each visit builds a new dialog.
    dialog->GetValues(s.file);
    return true;
  }
  auto dialog = std::make_unique<KeySegmentDialog>(page);
  if (!dialog->Valid(ui::cmValid)) return false;
  // Key pages count from 1 and the array from 0: page 1 edits segments[0].
  dialog->SetValues(s.segments[page - 1]);
  result = program.ExecuteDialog(*dialog);
  dialog->GetValues(s.segments[page - 1]);
  return true;
}

}  // namespace

int16_t CreateDefinedFile(const CreateFileSession& s, record::KeyedFile& file, record::ErrorPolicy& policy) {
  file.Init(s.file.file_name, &policy);
  file.SetCollatingSequenceFile(s.file.collating_file_name);
  // Segments are added in page order up to the highest page reached, not the last one shown: going
  // to page 3 and back to page 1 still adds three. With no key page reached, none is added.
  for (int n = 1; n <= s.highest_page; ++n) {
    const KeySegmentData& k = s.segments[n - 1];
    file.AddKeySegment(static_cast<uint16_t>(k.position), static_cast<uint16_t>(k.key_length),
                       KeyFlagsFor(k.attribute_set), KeyTypeCodeFor(k.key_type_index),
                       static_cast<uint8_t>(k.null_value));
  }
  file.Create(FileFlagsFor(s.file), static_cast<uint16_t>(s.file.record_size), PageSizeFor(s.file.page_size_index),
              static_cast<uint16_t>(s.file.preallocation), kCreateMode);
  return file.Status();
}

CreateFileSession CreateFileCommand(ui::Program& program, record::KeyedFile& file, record::ErrorPolicy& policy) {
  CreateFileSession s;
  int page = 0;
  for (;;) {
    s.highest_page = std::max(s.highest_page, page);
    uint16_t result = ui::cmCancel;
    if (!RunPage(program, s, page, result)) return s;
    if (page >= 1) {
      s.keys_valid = result == ui::cmOK || result == cmDefineKeys || result == cmPrevKey;
      // Comes after keys_valid is set, so OK counts as a valid way to leave the page. It also
      // means that cmOK in the switch below can only come from the file page.
      if (result == ui::cmOK) result = cmPrevKey;
      if (result == ui::cmCancel) {
        // RunPage has already stored the cancelled entries, so they are cleared here. Other
        // segments keep their values but do not count until their pages are reached again.
        s.segments[page - 1] = KeySegmentData{};
        page = 0;
        s.highest_page = 0;
        // Skips the switch, where cmCancel would end the whole command.
        continue;
      }
    }
    switch (result) {
      case cmDefineKeys:
        page = std::min(page + 1, kMaxCreateSegments);
        break;
      case cmPrevKey:
        page = std::max(page - 1, 0);
        break;
      case ui::cmOK:
        if (!s.keys_valid) {
          ui::MessageBox("Invalid key definition.", ui::kMessageError | ui::kMessageOkButton);
          return s;
        }
        if (CreateDefinedFile(s, file, policy) != 0) break;  // back to the file page
        s.created = true;
        ui::MessageBox("File creation successful.", ui::kMessageInformation | ui::kMessageOkButton);
        ui::Message(&program, ui::EventKind::kBroadcast, cmFileCreated, &file);
        return s;
      default:  // Cancel on the file page
        return s;
    }
  }
}

}  // namespace moldar::dialogs
