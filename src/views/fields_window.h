// FieldsWindow: " Fields: <name> ", every field of the data buffer decoded
// under its name by the file's record layout (the layout file beside the
// record file, or the key segments and the bytes between them). It follows
// every read: cmBuffersChanged redraws it. Enter (or a double click) on a
// field asks for a new value typed in the field's own type; the data
// buffer's bytes change accordingly and every view is told. A value the
// type cannot hold gets a message and changes nothing. Ctrl-W writes the
// layout shown to the layout file beside the record file (asking before it
// replaces one).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/list_viewer.h"
#include "platform/ui/window.h"
#include "record/record_layout.h"

namespace moldar::record {
class KeyedFile;
}

namespace moldar::ui {
class Program;
}

namespace moldar::views {

class FieldsList : public ui::ListViewer {
 public:
  FieldsList(const ui::Rect& bounds, ui::ScrollBar* v_scroll_bar, record::KeyedFile& file, record::RecordLayout layout);

  const record::RecordLayout& Layout() const { return layout_; }
  // The value of field `item` as the data buffer holds it (UTF-8).
  std::string ValueText(int item) const;
  // Writes `text` into field `item` of the data buffer; "" when done,
  // otherwise why nothing was changed.
  std::string SetValue(int item, std::string_view text);

  std::string GetText(int item, int max_len) override;
  void HandleEvent(ui::Event& event) override;

 private:
  record::KeyedFile& file_;
  record::RecordLayout layout_;
};

class FieldsWindow : public ui::Window {
 public:
  static constexpr ui::Rect kBounds{2, 1, 62, 20};

  FieldsWindow(std::string title, ui::Program& program, record::KeyedFile& file, record::RecordLayout layout);

  FieldsList* List() const { return list_; }
  // Asks for a new value of field `item` and writes it.
  void EditField(int item);
  // Writes the layout to `path`; "" when done, otherwise why not.
  std::string SaveLayout(const std::string& path) const;

  void HandleEvent(ui::Event& event) override;

 private:
  void SaveLayoutCommand();

  ui::Program& program_;
  record::KeyedFile& file_;
  FieldsList* list_ = nullptr;
};

// The Fields command: opens the window on `file` with its layout. A layout
// file with an error is shown in a message and the key segments are used.
FieldsWindow* OpenFieldsWindow(ui::Program& program, record::KeyedFile& file);

}  // namespace moldar::views
