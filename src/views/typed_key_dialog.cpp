/*
 * Translates between the raw bytes of a file's key buffer and one text per key segment. KeyFields
 * describes the segments as layout fields, which lets the record field codec do the conversion
 * both ways: KeyBufferValues decodes the buffer, FillKeyBuffer encodes into it, and
 * TypedKeyCommand puts a dialog between the two. Each of them works out the fields again from the
 * current key number, so the key path has to stay the same from showing the values to storing
 * them.
 */
#include "views/typed_key_dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input_line.h"
#include "platform/ui/label.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program.h"
#include "record/field_codec.h"
#include "record/key_table.h"
#include "record/keyed_file.h"
#include "record/record_layout.h"
#include "views/broadcasts.h"
#include "views/help_contexts.h"

namespace moldar::views {

using namespace moldar::ui;

namespace {

// Segments past the tenth get no input line, and FillKeyBuffer then leaves their bytes as they
// were. Ten lines make a dialog 26 rows high.
constexpr size_t kMaxLines = 10;

// The segments of the current key as fields of the key buffer.
std::vector<record::LayoutField> KeyFields(const record::KeyedFile& file) {
  std::vector<record::LayoutField> fields;
  // A negative key number means no key path is current; callers see the empty list as a key
  // without segments.
  if (file.CurrentKeyNumber() < 0) return fields;
  uint32_t offset = 0;
  for (const record::KeySegmentEntry& s :
       record::SegmentsOfKey(file.KeySegments(), static_cast<size_t>(file.CurrentKeyNumber()))) {
    record::LayoutField f;
    f.name = "Segment " + std::to_string(fields.size() + 1);
    // Positions count from 1 and refer to the key buffer, not the record: the segments lie end to
    // end, so lengths 4 and 8 give positions 1 and 5.
    f.position = static_cast<uint16_t>(offset + 1);
    f.length = s.length;
    f.type = record::SegmentFieldType(s);
    if (f.type == RM_TYPE_MONEY) f.decimals = 2;
    // Either flag makes the segment nullable, which decides how FillKeyBuffer takes an empty text.
    f.has_null = (s.flags & (RM_KEY_NULL | RM_KEY_MANUAL)) != 0;
    f.null_value = s.null_value;
    fields.push_back(f);
    offset += s.length;
  }
  return fields;
}

}  // namespace

std::vector<std::string> KeyBufferValues(const record::KeyedFile& file) {
  std::vector<std::string> values;
  if (file.KeyBuffer() == nullptr) return values;
  for (const record::LayoutField& f : KeyFields(file)) {
    // A field at position 5 with length 8 needs 4 + 8 = 12 bytes. The first segment that does not
    // fit ends the list, so the result can be shorter than the number of segments and callers must
    // check its size.
    if (f.position - 1u + f.length > file.LongestKey()) break;
    const record::FieldValue v = record::DecodeField(f, std::span(file.KeyBuffer() + f.position - 1, f.length));
    // Null shows as an empty text, the same form FillKeyBuffer turns back into null, so a line
    // left alone keeps its meaning.
    values.push_back(v.kind == record::FieldValue::Kind::kNull ? "" : v.ToText());
  }
  return values;
}

std::string FillKeyBuffer(record::KeyedFile& file, const std::vector<std::string>& values) {
  const std::vector<record::LayoutField> fields = KeyFields(file);
  if (file.KeyBuffer() == nullptr || fields.empty()) return "The current key path has no segments";
  // All values are encoded into this copy, and the real buffer is written only after the last one
  // succeeded. Starting from the present bytes keeps those that no value covers.
  std::vector<uint8_t> staged(file.KeyBuffer(), file.KeyBuffer() + file.LongestKey());
  for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const record::LayoutField& f = fields[i];
    if (f.position - 1u + f.length > staged.size()) return f.name + ": past the key buffer";
    std::span<uint8_t> out(staged.data() + f.position - 1, f.length);
    std::string rest, error;
    // An empty text becomes null only in a nullable segment; elsewhere the text encoder decides
    // whether it accepts it.
    const bool ok = values[i].empty() && f.has_null
                        ? record::EncodeField(f, record::FieldValue::Null(), out, &rest, &error)
                        : record::EncodeFieldText(f, values[i], out, &rest, &error);
    if (!ok) return f.name + " (" + std::string(record::FieldTypeName(f.type)) + "): " + error;
  }
  std::memcpy(file.KeyBuffer(), staged.data(), staged.size());
  return "";
}

void TypedKeyCommand(Program& program, record::KeyedFile& file) {
  const std::vector<record::LayoutField> fields = KeyFields(file);
  if (fields.empty()) {
    MessageBox("The current key path has no segments.", kMessageError | kMessageOkButton);
    return;
  }
  const size_t lines = std::min(fields.size(), kMaxLines);
  // Each segment takes two rows. With three segments the height is 12, the inputs stand at rows 2,
  // 4 and 6, and the buttons start at row 9. Key numbers count from 0 in the file and from 1 in
  // the title.
  auto dialog = MakeCenteredDialog({60, static_cast<int>(6 + 2 * lines)},
                                   " Key " + std::to_string(file.CurrentKeyNumber() + 1) + " Values ");
  const std::vector<std::string> current = KeyBufferValues(file);
  std::vector<InputLine*> inputs;
  for (size_t i = 0; i < lines; ++i) {
    const record::LayoutField& f = fields[i];
    const int y = static_cast<int>(2 + 2 * i);
    auto* line = dialog->Make<InputLine>(Rect(24, y, 57, y + 1), 255);
    if (i < current.size()) line->SetText(current[i]);
    dialog->Make<Label>(Rect(2, y, 24, y + 1),
                        f.name + " " + std::string(record::FieldTypeName(f.type)) + " " + std::to_string(f.length),
                        line);
    inputs.push_back(line);
  }
  const int buttons = static_cast<int>(3 + 2 * lines);
  dialog->Make<Button>(Rect(17, buttons, 27, buttons + 2), "O~K~", cmOK, ButtonFlag::kDefault);
  dialog->Make<Button>(Rect(30, buttons, 42, buttons + 2), "Cancel", cmCancel, ButtonFlag::kNormal);
  inputs.front()->Select();
  dialog->help_ctx = kTypedKeyDialogHelpContext;
  if (program.ExecuteDialog(*dialog) != cmOK) return;
  std::vector<std::string> values;
  // The input lines belong to the dialog, so their texts are copied out before the reset below
  // destroys them.
  for (InputLine* line : inputs) values.push_back(line->Text());
  dialog.reset();
  const std::string error = FillKeyBuffer(file, values);
  if (!error.empty()) {
    MessageBox(error, kMessageError | kMessageOkButton);
    return;
  }
  BroadcastBuffersChanged(&file);  // an edit, not a read
}

}  // namespace moldar::views
