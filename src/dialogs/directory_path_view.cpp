/*
 * Shows the owner's directory on one line and asks the owner for it at each draw, so there is no
 * copy here to keep up to date. The focus broadcast serves only as a signal to draw again; its
 * contents are not used.
 */
#include "dialogs/directory_path_view.h"

#include "dialogs/file_list_owner.h"
#include "platform/ui/draw_buffer.h"
#include "platform/ui/text.h"

namespace moldar::dialogs {
namespace {

// Entry 30 of the dialog palette: the information pane.
constexpr char kInfoPanePalette[] = "\x1E";

}  // namespace

DirectoryPathView::DirectoryPathView(const ui::Rect& bounds, FileListOwner* owner) : View(bounds), owner_(owner) {
  event_mask |= ui::EventKind::kBroadcast;
}

std::string DirectoryPathView::LineText(std::string_view path, int width) {
  const int room = width - 1;
  if (room <= 0) return std::string(width > 0 ? 1 : 0, ' ');
  std::u32string text = ui::DecodeUtf8(path);
  // Counts code points, not bytes, so a multi-byte character is not split. With width 10 the room
  // is 9, and a path of 12 characters becomes "…" and its last 8.
  if (static_cast<int>(text.size()) > room) text = U"…" + text.substr(text.size() - static_cast<size_t>(room - 1));
  return " " + ui::EncodeUtf8(text);
}

void DirectoryPathView::Draw() {
  const int w = Size().x;
  ui::DrawBuffer b(w);
  const uint8_t color = MapColor(1);
  b.MoveChar(0, U' ', color, w);
  // The row was blanked over its full width first, so a short path leaves no stray cells behind
  // it. Without an owner the line stays blank.
  if (owner_ != nullptr) b.MoveUtf8(0, LineText(owner_->DirectoryPath(), w), color);
  WriteLine(0, 0, w, Size().y, b);
}

void DirectoryPathView::HandleEvent(ui::Event& event) {
  View::HandleEvent(event);
  if (event.what == ui::EventKind::kBroadcast && event.message.command == cmEntryFocused) DrawView();
}

std::string_view DirectoryPathView::GetPalette() const { return {kInfoPanePalette, 1}; }

}  // namespace moldar::dialogs
