/*
 * Frames a record list and turns a selection in it into a notice that the buffers changed. The
 * constructor makes the scroll bars first because the list takes them, then loads the first batch
 * of records. After that the list does the reading and HandleEvent only passes the news on.
 */
#include "views/key_browser_window.h"

#include "platform/ui/program.h"
#include "platform/ui/scroll_bar.h"
#include "record/keyed_file.h"
#include "views/broadcasts.h"
#include "views/help_contexts.h"
#include "views/key_browser_list.h"
#include "views/name_part.h"

namespace moldar::views {

using namespace moldar::ui;

KeyBrowserWindow::KeyBrowserWindow(std::string title, record::KeyedFile& file)
    : Window(kBounds, std::move(title), kNoWindowNumber) {
  help_ctx = kKeyBrowserHelpContext;
  ScrollBar* h_bar = StandardScrollBar(ScrollBarOption::kHorizontal | ScrollBarOption::kHandleKeyboard);
  ScrollBar* v_bar = StandardScrollBar(ScrollBarOption::kVertical | ScrollBarOption::kHandleKeyboard);
  // One cell is left free on each side for the frame and its scroll bars.
  list_ = Make<KeyBrowserList>(GetExtent().Grown(-1, -1), h_bar, v_bar, file);
  list_->grow_mode = GrowFlag::kHiX | GrowFlag::kHiY;
  list_->Reload(true);
}

void KeyBrowserWindow::HandleEvent(Event& event) {
  // The sender is compared because other lists may broadcast the same command. The null test keeps
  // an empty info from matching a list_ not yet set.
  if (event.what == EventKind::kBroadcast && event.message.command == cmListItemSelected &&
      event.message.info != nullptr && event.message.info == static_cast<ListViewer*>(list_))
    BroadcastBuffersChanged();
  Window::HandleEvent(event);
}

KeyBrowserWindow* OpenKeyBrowserWindow(Program& program, record::KeyedFile& file) {
  return program.InsertWindow(std::make_unique<KeyBrowserWindow>("Key Browser: " + TitleNamePart(file.Name()), file));
}

}  // namespace moldar::views
