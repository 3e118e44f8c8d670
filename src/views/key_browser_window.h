// KeyBrowserWindow: "Key Browser: <name>", 60 x 16 at column 10, row 4 of
// the desktop, holding a KeyBrowserList over the open file. When a line is
// selected it tells every view that the buffers changed. It does not
// follow cmBuffersChanged itself (records changed elsewhere show after a
// reload) and prints nothing.
#pragma once

#include "platform/ui/window.h"

namespace moldar::record {
class KeyedFile;
}

namespace moldar::ui {
class Program;
}

namespace moldar::views {

class KeyBrowserList;

class KeyBrowserWindow : public ui::Window {
 public:
  static constexpr ui::Rect kBounds{10, 4, 70, 20};

  // Fills the list from the first record of the current key path.
  KeyBrowserWindow(std::string title, record::KeyedFile& file);

  KeyBrowserList* List() const { return list_; }

  void HandleEvent(ui::Event& event) override;

 private:
  KeyBrowserList* list_ = nullptr;
};

// Command 144, Browse Key Fields: opens a key browser on `file` and inserts
// it into the desktop once the program accepts it. The window, or nullptr.
KeyBrowserWindow* OpenKeyBrowserWindow(ui::Program& program, record::KeyedFile& file);

}  // namespace moldar::views
