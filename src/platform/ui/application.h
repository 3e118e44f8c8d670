// Application: the program with the standard behaviour of an interactive
// application: cmTile and cmCascade arrange the desktop's windows within
// GetTileRect() (the desktop's extent), and the history store is ready.
#pragma once

#include "platform/ui/program.h"

namespace moldar::ui {

class Application : public Program {
 public:
  explicit Application(term::Terminal& terminal, Clock clock = SteadyClock());

  void HandleEvent(Event& event) override;
  // Where Tile and Cascade place the windows: the desktop's extent.
  virtual Rect GetTileRect() const;
  void Tile();
  void Cascade();
};

}  // namespace moldar::ui
