/*
 * Lists the fields of a record layout with values decoded straight from the file's data buffer,
 * and writes edited values back into it. A chosen row reaches the window as cmListItemSelected;
 * EditField asks for a text, SetValue encodes it into the buffer, and a broadcast tells the other
 * views. The list keeps no copy of the bytes, so after cmBuffersChanged a redraw is enough. Ctrl-W
 * saves the layout, not the values.
 */
#include "views/fields_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input_line.h"
#include "platform/ui/keys.h"
#include "platform/ui/label.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program.h"
#include "platform/ui/scroll_bar.h"
#include "record/field_codec.h"
#include "record/keyed_file.h"
#include "record/layout_file.h"
#include "views/broadcasts.h"
#include "views/help_contexts.h"
#include "views/name_part.h"

namespace moldar::views {

using namespace moldar::ui;
using record::FieldValue;
using record::LayoutField;

namespace {

constexpr uint16_t kCtrlW = 0x1117;

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The bytes of the data buffer a view shows: the record as read, or the
// whole fixed part when less was read.
size_t ShownLength(const record::KeyedFile& file) {
  // With 30 bytes read, a record length of 50 and a buffer of 40, this gives 40: the larger
  // length, but never past the buffer.
  return std::min<size_t>(std::max<size_t>(file.DataLength(), file.RecordLength()), file.DataBufferSize());
}

}  // namespace

FieldsList::FieldsList(const Rect& bounds, ScrollBar* v_scroll_bar, record::KeyedFile& file,
                       record::RecordLayout layout)
    : ListViewer(bounds, 1, nullptr, v_scroll_bar), file_(file), layout_(std::move(layout)) {
  SetRange(static_cast<int>(layout_.fields.size()));
}

std::string FieldsList::ValueText(int item) const {
  if (item < 0 || static_cast<size_t>(item) >= layout_.fields.size() || file_.DataBuffer() == nullptr) return "";
  const LayoutField& f = layout_.fields[static_cast<size_t>(item)];
  const size_t shown = ShownLength(file_);
  // Positions count from 1, so a layout must not hold 0, which would wrap around here.
  const size_t begin = static_cast<size_t>(f.position) - 1;
  if (begin >= shown && !f.rest) return "";
  // A rest field runs to the end of the data: at position 21 with a data length of 35 it covers 15
  // bytes. If the data ends before the field, max makes it empty instead of giving a negative
  // length.
  const size_t end = f.rest ? std::max(begin, std::min<size_t>(file_.DataLength(), shown)) : begin + f.length;
  // A field lying only partly within the shown bytes has no value, as its end would come from
  // bytes outside the record.
  if (end > shown) return "";
  const FieldValue v = record::DecodeField(f, std::span(file_.DataBuffer() + begin, end - begin));
  return v.kind == FieldValue::Kind::kNull ? "(null)" : v.ToText();
}

// Encodes the text into the data buffer and returns an empty string on success, else the message
// to show. The data length may grow, and with a rest field also shrink. Telling the other views is
// left to the caller.
std::string FieldsList::SetValue(int item, std::string_view text) {
  if (item < 0 || static_cast<size_t>(item) >= layout_.fields.size() || file_.DataBuffer() == nullptr) {
    return "No field to change";
  }
  const LayoutField& f = layout_.fields[static_cast<size_t>(item)];
  const size_t begin = static_cast<size_t>(f.position) - 1;
  if (!f.rest && begin + f.length > file_.DataBufferSize()) return "The field lies past the data buffer";
  std::span<uint8_t> out;
  // For a rest field the span stays empty: its size is known only after encoding, so its bytes
  // come back in the string instead.
  if (!f.rest) out = std::span(file_.DataBuffer() + begin, f.length);
  std::string rest;
  std::string error;
  // An empty text means null only where the field can be null; elsewhere it is encoded like any
  // other text.
  const bool null = text.empty() && f.has_null;
  const bool ok = null ? record::EncodeField(f, FieldValue::Null(), out, &rest, &error)
                       : record::EncodeFieldText(f, text, out, &rest, &error);
  if (!ok) return f.name + ": " + error;
  if (f.rest) {
    // Checked before copying, so a value that is too long leaves buffer and data length as they
    // were.
    if (begin + rest.size() > file_.DataBufferSize()) return f.name + ": longer than the data buffer";
    std::copy(rest.begin(), rest.end(), file_.DataBuffer() + begin);
    file_.SetDataLength(static_cast<uint16_t>(begin + rest.size()));
  } else if (file_.DataLength() < begin + f.length) {
    // Raises the length to the whole shown part, not just to the field's end: 10 bytes read of a
    // 50-byte record become 50, if the buffer is that large.
    file_.SetDataLength(static_cast<uint16_t>(ShownLength(file_)));
  }
  return "";
}

std::string FieldsList::GetText(int item, int max_len) {
  if (item < 0 || static_cast<size_t>(item) >= layout_.fields.size()) return "";
  const LayoutField& f = layout_.fields[static_cast<size_t>(item)];
  std::string line =
      Padded(f.name, 12) + " " + Padded(std::string(record::FieldTypeName(f.type)), 8) + " " + ValueText(item);
  // The limit counts characters and the string counts bytes, so four bytes are allowed for each,
  // the most UTF-8 needs. A negative limit means no cut.
  if (max_len >= 0 && line.size() > static_cast<size_t>(max_len) * 4) line.resize(static_cast<size_t>(max_len) * 4);
  return line;
}

void FieldsList::HandleEvent(Event& event) {
  // With an empty list there is nothing to select, and Enter goes on to the base class.
  if (event.what == EventKind::kKeyDown && event.key.code == kKeyEnter && Range() > 0) {
    SelectItem(Focused());
    ClearEvent(event);
    return;
  }
  ListViewer::HandleEvent(event);
}

FieldsWindow::FieldsWindow(std::string title, Program& program, record::KeyedFile& file, record::RecordLayout layout)
    : Window(kBounds, std::move(title), kNoWindowNumber), program_(program), file_(file) {
  help_ctx = kFieldsHelpContext;
  options |= OptionFlag::kTileable;
  ScrollBar* bar = StandardScrollBar(ScrollBarOption::kVertical | ScrollBarOption::kHandleKeyboard);
  list_ = Make<FieldsList>(GetExtent().Grown(-1, -1), bar, file, std::move(layout));
  list_->grow_mode = GrowFlag::kHiX | GrowFlag::kHiY;
}

void FieldsWindow::EditField(int item) {
  if (item < 0 || item >= list_->Range()) return;
  const LayoutField& f = list_->Layout().fields[static_cast<size_t>(item)];
  auto dialog = MakeCenteredDialog({56, 9}, " Field " + f.name + " ");
  auto* line = dialog->Make<InputLine>(Rect(3, 3, 53, 4), 255);
  const std::string current = list_->ValueText(item);
  // A null value starts as an empty line, so confirming it unchanged makes SetValue store null
  // again.
  line->SetText(current == "(null)" ? "" : current);
  dialog->Make<Label>(Rect(2, 2, 53, 3), "~V~alue (" + std::string(record::FieldTypeName(f.type)) + ")", line);
  dialog->Make<Button>(Rect(15, 6, 25, 8), "O~K~", cmOK, ButtonFlag::kDefault);
  dialog->Make<Button>(Rect(28, 6, 40, 8), "Cancel", cmCancel, ButtonFlag::kNormal);
  line->Select();
  if (program_.ExecuteDialog(*dialog) != cmOK) return;
  // Copied out before the reset, since the input line belongs to the dialog. The dialog is then
  // gone before an error box can open.
  const std::string text = line->Text();
  dialog.reset();
  const std::string error = list_->SetValue(item, text);
  if (!error.empty()) {
    MessageBox(error, kMessageError | kMessageOkButton);
    return;
  }
  // Passing this window as sender lets open buffer windows record the edit for undo; a null sender
  // would clear their history.
  BroadcastBuffersChanged(this);
  list_->DrawView();
}

std::string FieldsWindow::SaveLayout(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# the fields of " << file_.Name() << "\n" << record::FormatLayout(list_->Layout());
  // Closed before the test, so that an error in writing out the last buffered bytes is noticed
  // too.
  out.close();
  if (!out) return path + ": " + std::strerror(errno);
  return "";
}

void FieldsWindow::SaveLayoutCommand() {
  const std::string path = record::LayoutFileBeside(file_.Name());
  // An existing file is replaced only after a Yes, and No is the default button.
  if (::access(path.c_str(), F_OK) == 0 &&
      MessageBox("Replace " + path + "?",
                 kMessageConfirmation | kMessageYesButton | kMessageNoButton | kMessageDefaultNo) != cmYes) {
    return;
  }
  const std::string error = SaveLayout(path);
  if (!error.empty()) {
    MessageBox(error, kMessageError | kMessageOkButton);
    return;
  }
  MessageBox("Layout saved to " + path + ".", kMessageInformation | kMessageOkButton);
}

void FieldsWindow::HandleEvent(Event& event) {
  if (event.what == EventKind::kKeyDown && event.key.code == kCtrlW) {
    ClearEvent(event);
    SaveLayoutCommand();
    return;
  }
  // Compared as ListViewer*, the pointer type the list sends itself as. The check keeps this
  // window from answering for another window's list.
  if (event.what == EventKind::kBroadcast && event.message.command == cmListItemSelected &&
      event.message.info == static_cast<ListViewer*>(list_)) {
    ClearEvent(event);
    EditField(list_->Focused());
    return;
  }
  Window::HandleEvent(event);
  if (event.what == EventKind::kBroadcast && event.message.command == cmBuffersChanged) list_->DrawView();
}

FieldsWindow* OpenFieldsWindow(Program& program, record::KeyedFile& file) {
  record::RecordLayout layout;
  std::string error;
  // A layout that cannot be had is no reason to give up: after a warning the window opens with one
  // made from the record length and key segments.
  if (!record::LayoutForFile(file, "", &layout, &error)) {
    MessageBox(error + "\n\nThe key segments are shown instead.", kMessageWarning | kMessageOkButton);
    layout = record::DefaultLayout(file.RecordLength(), file.VariableLengthRecords(), file.KeySegments());
  }
  return program.InsertWindow(
      std::make_unique<FieldsWindow>(" Fields: " + TitleNamePart(file.Name()) + " ", program, file, std::move(layout)));
}

}  // namespace moldar::views
