/*
 * Keeps a copy of the entry last announced by a cmEntryFocused broadcast and formats it as one
 * line of fixed columns. HandleEvent stores the entry and draws; Draw gets its text from LineText,
 * which depends only on its arguments and can be called without a pane.
 */
#include "dialogs/entry_info_pane.h"

#include <cstdio>

#include "dialogs/file_list_owner.h"
#include "platform/ui/draw_buffer.h"
#include "platform/ui/text.h"

namespace moldar::dialogs {
namespace {

constexpr char kInfoPanePalette[] = "\x1E";
constexpr int kNameColumns = 12;

std::u32string Padded(std::u32string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), U' ');
  return text;
}

}  // namespace

EntryInfoPane::EntryInfoPane(const ui::Rect& bounds) : View(bounds) { event_mask |= ui::EventKind::kBroadcast; }

std::string EntryInfoPane::LineText(const FileEntry& entry, int width) {
  // The upper 16 bits hold the date (7 bits year from 1980, 4 month, 5 day), the lower 16 the time
  // (5 bits hour, 6 minute). For example 0x1C6770A0 splits into 0x1C67, 7 March 1994, and 0x70A0,
  // 14:05.
  const uint32_t date = entry.date_time >> 16;
  const uint32_t time = entry.date_time & 0xFFFF;
  const int year = 1980 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int day = static_cast<int>(date & 0x1F);
  const int hour = static_cast<int>(time >> 11);
  const int minute = static_cast<int>((time >> 5) & 0x3F);
  // Hours 0 and 12 both show as 12 and differ only in the letter: 0 gives 12 a, 12 gives 12 p, 14
  // gives 2 p.
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  const char half = hour < 12 ? 'a' : 'p';

  char size_field[32];
  if (entry.IsDirectory())
    std::snprintf(size_field, sizeof size_field, "%-9s", "<Dir>");
  else
    std::snprintf(size_field, sizeof size_field, "%-9llu", static_cast<unsigned long long>(entry.size));
  char tail[96];
  std::snprintf(tail, sizeof tail, "  %s  %02d/%02d/%4d  %02d:%02d%cm", size_field, month, day, year, hour12, minute,
                half);

  std::u32string name = ui::DecodeUtf8(entry.name);
  const std::u32string rest = ui::DecodeUtf8(tail);
  // With a size of up to 9 digits the rest takes 32 columns, so a pane of 45 leaves exactly 12 for
  // the name.
  const int room = width - 1 - static_cast<int>(rest.size());
  // Names of up to 12 characters are never cut, even in a narrower pane. At width 60 the room is
  // 27, so a name of 30 characters keeps 26 and the "…".
  if (static_cast<int>(name.size()) > kNameColumns && static_cast<int>(name.size()) > room) {
    const size_t keep = static_cast<size_t>(std::max(kNameColumns, room) - 1);
    name = name.substr(0, keep) + U"…";
  }
  return " " + ui::EncodeUtf8(Padded(std::move(name), kNameColumns) + rest);
}

void EntryInfoPane::Draw() {
  const int w = Size().x;
  ui::DrawBuffer b(w);
  const uint8_t color = MapColor(1);
  b.MoveChar(0, U' ', color, w);
  b.MoveUtf8(0, LineText(entry_, w), color);
  WriteLine(0, 0, w, Size().y, b);
}

void EntryInfoPane::HandleEvent(ui::Event& event) {
  View::HandleEvent(event);
  if (event.what == ui::EventKind::kBroadcast && event.message.command == cmEntryFocused &&
      event.message.info != nullptr) {
    // Copied, because later draws need the entry after the broadcast is over and the pointer
    // belongs to the sender. A broadcast without an entry leaves the last one showing.
    entry_ = *static_cast<const FileEntry*>(event.message.info);
    DrawView();
  }
}

std::string_view EntryInfoPane::GetPalette() const { return {kInfoPanePalette, 1}; }

}  // namespace moldar::dialogs
