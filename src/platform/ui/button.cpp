/*
 * Draws a button and turns mouse, key and broadcast events into one command. HandleEvent decides
 * when a press counts and calls Press, which queues the command or broadcasts it. A change of
 * focus runs through SetState to MakeDefault, whose broadcasts make the button flagged kDefault
 * give up or resume the default role. Both the colours and the answer to cmDefault depend on
 * am_default_.
 */
#include "platform/ui/button.h"

#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/label.h"
#include "platform/ui/text.h"

namespace moldar::ui {

namespace {
constexpr char32_t kShadowRight = U'▄';  // beside the face's top row
constexpr char32_t kShadowSide = U'█';   // beside the other rows
constexpr char32_t kShadowBelow = U'▀';  // under the face
}  // namespace

Button::Button(const Rect& bounds, std::string title, uint16_t command, ButtonFlags flags)
    : View(bounds),
      title_(std::move(title)),
      command_(command),
      flags_(flags),
      am_default_(flags.Has(ButtonFlag::kDefault)) {
  options |= OptionFlag::kSelectable | OptionFlag::kFirstClick | OptionFlag::kPreProcess | OptionFlag::kPostProcess;
  event_mask |= EventKind::kBroadcast;
  // The broadcast cmCommandSetChanged covers later changes only, so the starting state is set
  // here.
  if (!CommandEnabled(command_)) SetState(StateFlag::kDisabled, true);
}

std::string_view Button::GetPalette() const {
  static const Palette p = MakePalette({10, 11, 12, 13, 14, 14, 14, 15});
  return p;
}

void Button::Draw() { DrawState(false); }

void Button::DrawState(bool down) {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  // Each pair holds the text's palette entry in the low byte and the hot key's in the high byte:
  // 0x0501 is entry 1 for text, 5 for the hot key. Disabled outranks focused, and focused outranks
  // default.
  uint16_t colors;
  if (GetState(StateFlag::kDisabled))
    colors = GetColor(0x0404);
  else if (GetState(StateFlag::kSelected) && GetState(StateFlag::kActive))
    colors = GetColor(0x0703);
  else if (am_default_)
    colors = GetColor(0x0602);
  else
    colors = GetColor(0x0501);
  uint8_t face = static_cast<uint8_t>(colors & 0xFF);
  uint8_t shadow = MapColor(8);
  int face_w = std::max(1, w - 1);
  int face_h = std::max(1, h - 1);
  int title_row = (face_h - 1) / 2;
  int title_w = CStrLen(title_);
  // At width 10 the face has 9 columns, so a title of length 2 starts in column 3.
  int title_x = (flags_ & ButtonFlag::kLeftJustify) ? 1 : std::max(1, (face_w - title_w) / 2);
  for (int y = 0; y < h; ++y) {
    DrawBuffer b(w);
    b.MoveChar(0, U' ', shadow, w);
    if (y < face_h) {
      // Pressed, the face moves over the shadow column and leaves column 0 blank.
      int x0 = down ? 1 : 0;
      b.MoveChar(x0, U' ', face, face_w);
      if (y == title_row) {
        // Cut the title to the face, keeping its markup intact.
        DrawBuffer t(face_w);
        t.MoveChar(0, U' ', face, face_w);
        t.MoveCStr(title_x, title_, colors);
        b.MoveBuf(x0, t.Data(), face_w);
      }
      if (!down && w > 1) b.MoveChar(w - 1, y == 0 ? kShadowRight : kShadowSide, shadow, 1);
    } else if (!down) {
      b.MoveChar(1, kShadowBelow, shadow, w - 1);
    }
    WriteLine(0, y, w, 1, b);
  }
}

void Button::Press() {
  if (GetState(StateFlag::kDisabled)) return;
  if (flags_ & ButtonFlag::kBroadcast)
    Message(Owner(), EventKind::kBroadcast, command_, this);
  else
    PutEvent(Event::Command(command_, this));
}

void Button::MakeDefault(bool enable) {
  if (flags_ & ButtonFlag::kDefault) return;
  // Without this test, repeating the same role would send the broadcast again.
  if (enable == am_default_) return;
  Message(Owner(), EventKind::kBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  am_default_ = enable;
  DrawView();
}

void Button::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  if (old == State()) return;
  if (state & (StateFlag::kSelected | StateFlag::kActive | StateFlag::kDisabled)) DrawView();
  if (state & StateFlag::kFocused) MakeDefault(enable);
}

void Button::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case EventKind::kMouseDown: {
      if (GetState(StateFlag::kDisabled)) {
        ClearEvent(event);
        break;
      }
      // Track the press: the face goes down while the mouse is on it.
      bool down = false;
      // The position is tested before waiting for the next event, so the first click lowers the
      // face at once.
      for (;;) {
        bool inside = MouseInView(event.mouse.where);
        if (inside != down) {
          down = inside;
          DrawState(down);
        }
        if (!MouseEvent(event, EventKind::kMouseMove | EventKind::kMouseAuto)) break;
      }
      if (down) DrawState(false);
      // The last mouse position decides: dragging off the button before the release cancels the
      // press.
      if (MouseInView(event.mouse.where)) Press();
      ClearEvent(event);
      break;
    }
    case EventKind::kKeyDown: {
      // The hot key without Alt counts only in the post-process phase, after the focused view has
      // had its chance at the key.
      bool post = Owner() && Owner()->CurrentPhase() == Phase::kPostProcess;
      // The button also asks for keys in the pre-process and post-process phases; Space must act
      // in the focused phase alone.
      bool space = GetState(StateFlag::kFocused) && event.key.code == kKeySpace && Owner() &&
                   Owner()->CurrentPhase() == Phase::kFocused;
      if (space || IsHotKey(event, title_, post)) {
        Press();
        ClearEvent(event);
      }
      break;
    }
    case EventKind::kBroadcast:
      switch (event.message.command) {
        case cmDefault:
          if (am_default_ && !GetState(StateFlag::kDisabled)) {
            Press();
            ClearEvent(event);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          // Only the button flagged kDefault reacts: it drops the role on cmGrabDefault and takes
          // it back on cmReleaseDefault.
          if ((flags_ & ButtonFlag::kDefault) && event.message.info != this) {
            am_default_ = event.message.command == cmReleaseDefault;
            DrawView();
          }
          break;
        case cmCommandSetChanged: {
          bool disabled = !CommandEnabled(command_);
          if (disabled != GetState(StateFlag::kDisabled)) SetState(StateFlag::kDisabled, disabled);
          break;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
}

}  // namespace moldar::ui
