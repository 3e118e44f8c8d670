/*
 * Handles the two window-arranging commands once the base class has seen the event, and passes
 * them to the desktop with the rectangle from GetTileRect.
 */
#include "platform/ui/application.h"

#include "platform/ui/desktop.h"

namespace moldar::ui {

Application::Application(term::Terminal& terminal, Clock clock) : Program(terminal, std::move(clock)) {}

void Application::HandleEvent(Event& event) {
  Program::HandleEvent(event);
  if (event.what != EventKind::kCommand) return;
  switch (event.message.command) {
    case cmTile:
      Tile();
      ClearEvent(event);
      break;
    case cmCascade:
      Cascade();
      ClearEvent(event);
      break;
    default:
      break;
  }
}

// Overriding this changes the area for both Tile and Cascade, which do nothing without a desktop.
Rect Application::GetTileRect() const { return GetDesktop() ? GetDesktop()->GetExtent() : Rect(); }

void Application::Tile() {
  if (GetDesktop()) GetDesktop()->Tile(GetTileRect());
}

void Application::Cascade() {
  if (GetDesktop()) GetDesktop()->Cascade(GetTileRect());
}

}  // namespace moldar::ui
