/*
 * Adds modal behaviour to a window: keys become events, and the result commands end the run. Esc
 * and Enter are not acted on at once but posted, so they come back through the event loop like a
 * button's command.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/keys.h"

namespace moldar::ui {

Dialog::Dialog(const Rect& bounds, std::string title) : Window(bounds, std::move(title), kNoWindowNumber) {
  grow_mode = {};
  flags = WindowFlag::kMove | WindowFlag::kClose;
  palette = WindowPalette::kGray;
}

void Dialog::HandleEvent(Event& event) {
  // The window and its controls go first, so a control that clears Enter or Esc keeps it from the
  // dialog.
  Window::HandleEvent(event);
  switch (event.what) {
    case EventKind::kKeyDown:
      if (event.key.code == kKeyEsc) {
        ClearEvent(event);
        PutEvent(Event::Command(cmCancel));
      } else if (event.key.code == kKeyEnter) {
        ClearEvent(event);
        PutEvent(Event::Broadcast(cmDefault));
      }
      break;
    case EventKind::kCommand:
      switch (event.message.command) {
        case cmOK:
        case cmCancel:
        case cmYes:
        case cmNo:
          // When not modal, the command is left uncleared for others to handle.
          if (State() & StateFlag::kModal) {
            EndModal(event.message.command);
            ClearEvent(event);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// For cmCancel the controls are not even asked.
bool Dialog::Valid(uint16_t command) { return command == cmCancel || Window::Valid(command); }

std::string_view Dialog::GetPalette() const { return DialogPalette(); }

std::unique_ptr<Dialog> MakeCenteredDialog(Point size, std::string title) {
  auto dialog = std::make_unique<Dialog>(Rect({0, 0}, size), std::move(title));
  dialog->options |= OptionFlag::kCentered;
  return dialog;
}

}  // namespace moldar::ui
