#include "platform/ui/history.h"

#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/history_store.h"
#include "platform/ui/history_window.h"
#include "platform/ui/input_line.h"
#include "platform/ui/keys.h"

namespace moldar::ui {

namespace {
constexpr int kMinListRows = 3;
constexpr int kMaxListRows = 8;
constexpr int kMinListWidth = 16;
}  // namespace

History::History(const Rect& bounds, InputLine* link, uint8_t history_id)
    : View(bounds), link_(link), history_id_(history_id) {
  options |= OptionFlag::kPostProcess;
  event_mask |= EventKind::kBroadcast;
}

std::string_view History::GetPalette() const {
  static const Palette p = MakePalette({22, 23});
  return p;
}

void History::Draw() {
  int w = Size().x;
  if (w <= 0) return;
  DrawBuffer b(w);
  b.MoveChar(0, U' ', MapColor(2), w);
  b.MoveChar(0, U'▐', MapColor(2), 1);
  if (w > 1) b.MoveChar(w - 1, U'▌', MapColor(2), 1);
  b.MoveChar(w / 2, U'↓', MapColor(1), 1);
  WriteLine(0, 0, w, Size().y, b);
}

void History::RecordHistory() {
  // What a masked line hides is never kept where a list would show it.
  if (link_ && !link_->masked) GlobalHistory().Add(history_id_, link_->Text());
}

Rect History::ListBounds(const Group& host, int entries) const {
  Point origin = link_->MakeGlobal({0, 0}) - host.MakeGlobal({0, 0});
  Rect line(origin, origin + link_->Size());
  int rows = std::clamp(entries, kMinListRows, kMaxListRows);
  Rect r(line.a.x - 1, line.a.y - 1, line.b.x + 1, line.a.y + rows + 1);
  if (r.Width() < kMinListWidth) r.b.x = r.a.x + kMinListWidth;
  // Keep it on the host: move it left / up where it sticks out.
  Rect ext = host.GetExtent();
  if (r.b.x > ext.b.x) r.Move(ext.b.x - r.b.x, 0);
  if (r.a.x < ext.a.x) r.Move(ext.a.x - r.a.x, 0);
  if (r.b.y > ext.b.y) r.Move(0, ext.b.y - r.b.y);
  if (r.a.y < ext.a.y) r.Move(0, ext.a.y - r.a.y);
  return r.Intersected(ext);
}

uint16_t History::OpenList() {
  if (!link_ || !Owner()) return cmCancel;
  if (!link_->Focus()) return cmCancel;
  RecordHistory();
  Group* host = Owner()->Owner() ? Owner()->Owner() : Owner();
  const HistoryStore& store = GlobalHistory();
  auto popup = std::make_unique<HistoryWindow>(ListBounds(*host, static_cast<int>(store.Count(history_id_))), store,
                                               history_id_);
  uint16_t result = host->ExecView(popup.get());
  if (result == cmOK) {
    std::string picked = popup->Selection();
    link_->SetText(picked);
    link_->SelectAll(true);
  }
  return result == cmOK ? cmOK : cmCancel;
}

void History::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case EventKind::kMouseDown:
      ClearEvent(event);
      OpenList();
      break;
    case EventKind::kKeyDown:
      if (link_ && link_->GetState(StateFlag::kFocused) && CtrlToArrow(event.key.code) == kKeyDown) {
        ClearEvent(event);
        OpenList();
      }
      break;
    case EventKind::kBroadcast:
      // The line losing the focus to another control of the dialog; when
      // the whole dialog loses it (it closes, or another window comes to
      // the front) the dialog itself is no longer focused by now, and a
      // cancelled dialog must not leave its text behind.
      if (event.message.command == cmReleasedFocus && event.message.info == link_ && Owner() &&
          Owner()->GetState(StateFlag::kFocused))
        RecordHistory();
      else if (event.message.command == cmRecordHistory)
        RecordHistory();
      break;
    default:
      break;
  }
}

bool History::Valid(uint16_t command) {
  if (command != cmValid && command != cmCancel && command != cmReleasedFocus) RecordHistory();
  return true;
}

}  // namespace moldar::ui
