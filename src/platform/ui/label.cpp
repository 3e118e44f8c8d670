/*
 * Links a caption to a control, so that a click or hot key on the caption focuses the control and
 * the control's focus lights the caption. The label asks to see events both before and after the
 * focused view: Alt plus the hot key is matched in either phase, the bare key only in the later
 * one. Focus broadcasts keep light_ current between draws.
 */
#include "platform/ui/label.h"

#include "platform/text/cp437.h"
#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/text.h"

namespace moldar::ui {

bool IsHotKey(const Event& event, std::string_view text, bool plain) {
  if (event.what != EventKind::kKeyDown) return false;
  char32_t hot = HotKey(text);
  // A text without a hot key must stop here, as zero would otherwise go on to be looked up and
  // compared.
  if (hot == 0) return false;
  uint16_t alt = text::PcAltCode(hot);
  if (alt != 0 && event.key.code == alt) return true;
  if (!plain) return false;
  if (event.key.shift & (kAltShift | kCtrlShift)) return false;
  char32_t typed = event.key.text;
  if (typed == 0 && event.key.CharCode() >= 0x20) typed = text::Cp437ToUnicode(event.key.CharCode());
  // Upper-casing the typed character lets "s" and "S" both match "~S~".
  return typed != 0 && AsciiUpper(typed) == hot;
}

Label::Label(const Rect& bounds, std::string text, View* link) : View(bounds), text_(std::move(text)), link_(link) {
  options |= OptionFlag::kPreProcess | OptionFlag::kPostProcess;
  event_mask |= EventKind::kBroadcast;
  light_ = link_ && link_->GetState(StateFlag::kFocused);
}

void Label::Draw() {
  int w = Size().x;
  if (w <= 0) return;
  light_ = link_ && link_->GetState(StateFlag::kFocused);
  // The low byte is the text colour and the high byte the hot key's: 0x0402 asks for palette
  // entries 2 and 4, 0x0301 for 1 and 3.
  uint16_t colors = light_ ? static_cast<uint16_t>(GetColor(0x0402)) : static_cast<uint16_t>(GetColor(0x0301));
  DrawBuffer b(w);
  b.MoveChar(0, U' ', static_cast<uint8_t>(colors & 0xFF), w);
  b.MoveCStr(1, text_, colors);
  WriteLine(0, 0, w, Size().y, b);
}

std::string_view Label::GetPalette() const {
  static const Palette p = MakePalette({7, 8, 9, 9});
  return p;
}

void Label::FocusLink(Event& event) {
  if (link_ && (link_->options & OptionFlag::kSelectable) && !link_->GetState(StateFlag::kDisabled)) link_->Focus();
  // The event is used up even when there is no link or the link cannot take the focus.
  ClearEvent(event);
}

void Label::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case EventKind::kMouseDown:
      FocusLink(event);
      break;
    case EventKind::kKeyDown: {
      // Waiting for the later phase gives the focused control the first chance at a plain letter.
      bool post = Owner() && Owner()->CurrentPhase() == Phase::kPostProcess;
      if (IsHotKey(event, text_, post)) FocusLink(event);
      break;
    }
    case EventKind::kBroadcast:
      if ((event.message.command == cmReceivedFocus || event.message.command == cmReleasedFocus) && link_) {
        // The link's own state decides, not the message, so focus changes between other views
        // cause no redraw.
        bool lit = link_->GetState(StateFlag::kFocused);
        if (lit != light_) {
          light_ = lit;
          DrawView();
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace moldar::ui
