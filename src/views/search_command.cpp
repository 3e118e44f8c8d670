/*
 * Scans the open file record by record for one that meets a typed condition. SearchCommand gets a
 * layout for the file, lets AskRequest collect field, condition and values, prepares a
 * FieldMatcher from them, and then reads into the file's data buffer until a record matches, Esc
 * is seen or a read gives a status other than 0. The file's own position is the only cursor, so a
 * search without a match has to read the starting record back. The error policy is changed before
 * the first read and restored after the last, so the code between must not return early.
 */
#include "views/search_command.h"

#include <chrono>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/event_source.h"
#include "platform/ui/input_line.h"
#include "platform/ui/keys.h"
#include "platform/ui/label.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program.h"
#include "platform/ui/radio_buttons.h"
#include "platform/ui/static_text.h"
#include "record/error_status_set.h"
#include "record/field_search.h"
#include "record/keyed_file.h"
#include "record/layout_file.h"
#include "record_manager.h"
#include "views/broadcasts.h"
#include "views/help_contexts.h"

namespace moldar::views {

using namespace moldar::ui;

namespace {

// The two numbers are radio button values and follow the order of the labels in AskRequest:
// condition 1 is contains and 2 is range, order 1 is physical. Moving a label changes what
// SearchCommand does with the number.
struct SearchRequest {
  std::string field;
  uint16_t condition = 0;  // equals, contains, range
  std::string value;
  std::string to;
  uint16_t order = 0;  // key path, physical
};

// The last request, offered again.
SearchRequest last_request;

// Copies the controls back into *request whatever button ended the dialog, so after a Cancel the
// struct may hold edited texts. The caller therefore passes a copy of last_request and keeps it
// only when the result is true.
bool AskRequest(Program& program, SearchRequest* request) {
  auto dialog = MakeCenteredDialog({58, 17}, " Search ");
  dialog->help_ctx = kSearchDialogHelpContext;
  auto* field = dialog->Make<InputLine>(Rect(14, 2, 55, 3), 64);
  field->SetText(request->field);
  dialog->Make<Label>(Rect(2, 2, 14, 3), "~F~ield", field);
  auto* condition = dialog->Make<RadioButtons>(
      Rect(14, 4, 55, 7), std::vector<std::string>{"~E~quals", "~C~ontains", "~R~ange (from ... to)"});
  auto* value = dialog->Make<InputLine>(Rect(14, 8, 55, 9), 255);
  value->SetText(request->value);
  dialog->Make<Label>(Rect(2, 8, 14, 9), "~V~alue", value);
  auto* to = dialog->Make<InputLine>(Rect(14, 10, 55, 11), 255);
  to->SetText(request->to);
  dialog->Make<Label>(Rect(2, 10, 14, 11), "~T~o", to);
  auto* order =
      dialog->Make<RadioButtons>(Rect(14, 12, 55, 14), std::vector<std::string>{"~K~ey path", "~P~hysical order"});
  dialog->Make<Button>(Rect(16, 14, 26, 16), "O~K~", cmOK, ButtonFlag::kDefault);
  dialog->Make<Button>(Rect(29, 14, 41, 16), "Cancel", cmCancel, ButtonFlag::kNormal);
  condition->SetValue(request->condition);
  order->SetValue(request->order);
  field->Select();
  // A dialog that is not valid ends like a Cancel, but before *request is touched.
  if (!dialog->Valid(cmValid)) return false;
  const uint16_t result = program.ExecuteDialog(*dialog);
  request->field = field->Text();
  request->condition = condition->Value();
  request->value = value->Text();
  request->to = to->Text();
  request->order = order->Value();
  return result == cmOK;
}

// " Searching: N records read  (Esc stops) ".
class SearchProgress {
 public:
  // The program receives the window, and only plain pointers stay here. text_ points into the
  // window and is taken before the move. window_ can be null after the insert, which is why Show
  // and the destructor test it.
  explicit SearchProgress(Program& program) : program_(program) {
    auto window = std::make_unique<Window>(Rect(0, 0, 44, 5), " Search ", kNoWindowNumber);
    window->options |= OptionFlag::kCentered;
    text_ = window->Make<StaticText>(Rect(2, 1, 42, 3), "");
    window_ = program_.InsertWindow(std::move(window));
  }
  ~SearchProgress() {
    if (window_ != nullptr) View::Destroy(window_);
  }
  void Show(long count) {
    if (window_ == nullptr) return;
    text_->SetText("Searching: " + std::to_string(count) + " records read\n(Esc stops the search)");
    // The search loop does not go back to the program's event loop, so the new text is flushed
    // from here.
    program_.Flush();
  }

 private:
  Program& program_;
  Window* window_ = nullptr;
  StaticText* text_ = nullptr;
};

// True when Esc is waiting; other keys typed meanwhile are dropped.
bool EscapePressed(Program& program) {
  Event event;
  // Stops at the first Esc, so events queued behind it stay for the program; those before it are
  // consumed, whatever their kind.
  while (program.Events().Read(event, 0) == EventSource::Result::kEvent) {
    if (event.what == EventKind::kKeyDown && event.key.code == kKeyEsc) return true;
  }
  return false;
}

}  // namespace

void SearchCommand(Program& program, record::KeyedFile& file) {
  record::RecordLayout layout;
  std::string error;
  if (!record::LayoutForFile(file, "", &layout, &error)) {
    // Without a layout of its own the file still gets fields to search, built from its record
    // length and key segments.
    layout = record::DefaultLayout(file.RecordLength(), file.VariableLengthRecords(), file.KeySegments());
  }
  SearchRequest request = last_request;
  // Only an empty name is replaced. A name kept from another file is offered as it is, and when
  // this layout lacks it, Find below leads to the message with the field list.
  if (request.field.empty() && !layout.fields.empty()) request.field = layout.fields.front().name;
  if (!AskRequest(program, &request)) return;
  // Stored before the field and values are checked, so a mistyped request comes back for
  // correction next time.
  last_request = request;
  const record::LayoutField* field = layout.Find(request.field);
  if (field == nullptr) {
    std::string names;
    for (const record::LayoutField& f : layout.fields) names += (names.empty() ? "" : ", ") + f.name;
    MessageBox("No field \"" + request.field + "\". The fields are " + names + ".", kMessageError | kMessageOkButton);
    return;
  }
  record::FieldCondition condition;
  condition.kind = request.condition == 1   ? record::FieldCondition::Kind::kContains
                   : request.condition == 2 ? record::FieldCondition::Kind::kRange
                                            : record::FieldCondition::Kind::kEquals;
  condition.field = *field;
  condition.value = request.value;
  condition.to = request.to;
  record::FieldMatcher matcher;
  // Prepared before the file is touched: a value that does not suit the field ends here with
  // position and error policy unchanged.
  if (!matcher.Prepare(condition, &error)) {
    MessageBox(field->name + ": " + error, kMessageError | kMessageOkButton);
    return;
  }

  // The end of the file and a record without a place are answers here,
  // not errors to report.
  const record::ErrorStatusSet quiet =
      record::ErrorStatusSet::Range(RM_STATUS_INVALID_POSITIONING, RM_STATUS_END_OF_FILE);
  record::ErrorStatusSet were;
  if (file.Policy() != nullptr) were = file.Policy()->ErrorStatuses();
  file.RemoveErrorStatuses(quiet);
  // A negative position means there is no record to come back to; the search then begins at the
  // first record, and nothing is read back at the end.
  const int32_t start = file.GetPosition();
  const bool physical = request.order == 1;
  // Starts one record past the current one, so repeating the command after a match goes on to the
  // next match instead of finding the same record again.
  file.GetRecord(physical ? RM_OP_STEP_NEXT : RM_OP_GET_NEXT, RM_LOCK_NONE);
  if (file.Status() == RM_STATUS_INVALID_POSITIONING || start < 0) {
    file.GetRecord(physical ? RM_OP_STEP_FIRST : RM_OP_GET_FIRST, RM_LOCK_NONE);
  }
  long count = 0;
  bool found = false;
  bool stopped = false;
  {
    // The enclosing block destroys the progress window before any of the message boxes below
    // opens.
    SearchProgress progress(program);
    progress.Show(0);
    auto last_shown = std::chrono::steady_clock::now();
    while (file.Status() == 0) {
      ++count;
      if (matcher.Matches(std::span(file.DataBuffer(), file.DataLength()))) {
        found = true;
        break;
      }
      // Keys are polled and the clock is read only at records 64, 128 and so on, which keeps both
      // out of most reads. The count is redrawn when over 100 ms have also passed, so a search
      // that ends by record 63 shows only 0.
      if (count % 64 == 0) {
        if (EscapePressed(program)) {
          stopped = true;
          break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_shown > std::chrono::milliseconds(100)) {
          progress.Show(count);
          last_shown = now;
        }
      }
      file.GetRecord(physical ? RM_OP_STEP_NEXT : RM_OP_GET_NEXT, RM_LOCK_NONE);
    }
  }
  // Saved before GetDirect can replace it; the messages below need the status that ended the loop.
  const int16_t status = file.Status();
  // After a match the file stays on the found record. Otherwise the starting record is read again
  // while the quiet statuses are still out of the policy.
  if (!found && start >= 0) file.GetDirect(start, RM_LOCK_NONE);
  if (file.Policy() != nullptr && were.Contains(RM_STATUS_END_OF_FILE)) file.AddErrorStatuses(quiet);
  // Sent for every outcome, since the loop has read other records into the data buffer even when
  // nothing matched.
  BroadcastBuffersChanged();
  if (found) return;
  if (stopped) {
    MessageBox("Search stopped after " + std::to_string(count) + " records.", kMessageInformation | kMessageOkButton);
  } else if (status == RM_STATUS_END_OF_FILE) {
    MessageBox("No record found (" + std::to_string(count) + " records read).", kMessageInformation | kMessageOkButton);
  } else {
    MessageBox("The search stopped at status " + std::to_string(status) + ".", kMessageError | kMessageOkButton);
  }
}

}  // namespace moldar::views
