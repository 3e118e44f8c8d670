/*
 * Looks up a help topic by context and shows it in a modal, scrollable window. RunHelp copies the
 * topic, sizes a HelpWindow to its line count and hands it to ExecView; inside, HelpText holds the
 * split lines and turns keys into scroll positions. A file-wide flag keeps a second help window
 * from opening during that run.
 */
#include "platform/ui/help.h"

#include <algorithm>
#include <memory>

#include "platform/text/pc_keys.h"
#include "platform/ui/desktop.h"
#include "platform/ui/draw_buffer.h"
#include "platform/ui/program.h"
#include "platform/ui/scroll_bar.h"

namespace moldar::ui {

const HelpTopic* HelpTable::Find(uint16_t context) const {
  // The first match wins, so a topic added later under the same context is hidden by the earlier
  // one. The pointer leads into topics_ and holds only until the table is changed.
  for (const HelpTopic& topic : topics_)
    if (topic.context == context) return &topic;
  return nullptr;
}

const HelpTopic* HelpTable::TopicFor(uint16_t context) const {
  if (const HelpTopic* own = Find(context)) return own;
  return Find(kNoHelpContext);
}

HelpTable& GlobalHelpTable() {
  static HelpTable table;
  return table;
}

// --- HelpText -----------------------------------------------------------------

HelpText::HelpText(const Rect& bounds, ScrollBar* v_scroll_bar, const std::string& text)
    : Scroller(bounds, nullptr, v_scroll_bar) {
  options |= OptionFlag::kSelectable;
  grow_mode = GrowFlag::kHiX | GrowFlag::kHiY;
  size_t start = 0;
  // The <= lets a text ending in a newline yield one last empty line, and an empty text a single
  // one; trailing empty lines are then dropped. "a\n\nb\n" becomes "a", "", "b".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines_.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  while (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
  SetLimit(Size().x, static_cast<int>(lines_.size()));
}

void HelpText::Draw() {
  const uint8_t attr = MapColor(1);
  DrawBuffer b(Size().x);
  for (int y = 0; y < Size().y; ++y) {
    b.MoveChar(0, U' ', attr, Size().x);
    const size_t line = static_cast<size_t>(Delta().y + y);
    if (line < lines_.size()) b.MoveUtf8(1, lines_[line], attr);
    WriteLine(0, y, Size().x, 1, b);
  }
}

void HelpText::HandleEvent(Event& event) {
  Scroller::HandleEvent(event);
  if (event.what != EventKind::kKeyDown) return;
  // The highest scroll position that still fills the view: 20 lines in 8 rows give 12. A page is
  // then 7 rows, which keeps one line in sight as overlap.
  const int last = std::max(0, static_cast<int>(lines_.size()) - Size().y);
  const int page = std::max(1, Size().y - 1);
  int y = Delta().y;
  switch (event.key.code) {
    case text::kKeyUp:
      --y;
      break;
    case text::kKeyDown:
      ++y;
      break;
    case text::kKeyPgUp:
      y -= page;
      break;
    case text::kKeyPgDn:
      y += page;
      break;
    case text::kKeyHome:
    case text::kKeyCtrlPgUp:
      y = 0;
      break;
    case text::kKeyEnd:
    case text::kKeyCtrlPgDn:
      y = last;
      break;
    default:
      // Other keys leave uncleared, so later handlers can still use them.
      return;
  }
  ScrollTo(0, std::clamp(y, 0, last));
  ClearEvent(event);
}

// --- HelpWindow ---------------------------------------------------------------

HelpWindow::HelpWindow(const Rect& bounds, const HelpTopic& topic) : Dialog(bounds, topic.title) {
  flags = WindowFlag::kMove | WindowFlag::kClose;
  ScrollBar* bar = StandardScrollBar(ScrollBarOption::kVertical);
  Rect r = GetExtent();
  r.Grow(-1, -1);
  text_ = Make<HelpText>(r, bar, topic.text);
  text_->Select();
}

void HelpWindow::HandleEvent(Event& event) {
  // Enter is taken before Dialog sees it, so here it closes the window.
  if (event.what == EventKind::kKeyDown && event.key.code == text::kKeyEnter) {
    ClearEvent(event);
    EndModal(cmCancel);
    return;
  }
  Dialog::HandleEvent(event);
}

namespace {
bool g_help_open = false;
}  // namespace

void RunHelp(Program& program, uint16_t context) {
  if (g_help_open) return;
  HelpTopic shown;
  if (const HelpTopic* topic = GlobalHelpTable().TopicFor(context)) {
    shown = *topic;
  } else {
    shown.title = "Help";
    shown.text = "No help is written for this item.";
  }
  if (shown.title.empty()) shown.title = "Help";
  // In front of everything (an open menu too), over the desktop's rows.
  const Rect area = program.GetDesktop() ? program.GetDesktop()->GetBounds() : program.GetExtent();
  const int width = std::min(area.Width(), 76);
  // A throwaway HelpText counts the lines, so the height follows the same splitting as the
  // display. Ten lines give 12 rows with the frame, centred in 23 rows at offset 5.
  const int lines = static_cast<int>(HelpText(Rect(0, 0, 1, 1), nullptr, shown.text).Lines().size());
  const int height = std::min(area.Height(), std::max(lines + 2, 6));
  if (width < 10 || height < 3) return;
  const Point at{area.a.x + (area.Width() - width) / 2, area.a.y + (area.Height() - height) / 2};
  HelpWindow window(Rect(at, at + Point{width, height}), shown);
  g_help_open = true;
  // The window lives on the stack and has no owner, so ExecView only borrows it and detaches it
  // before returning.
  program.ExecView(&window);
  g_help_open = false;
}

}  // namespace moldar::ui
