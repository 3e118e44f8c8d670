/*
 * Draws a row of key hints and turns matching key presses and mouse clicks into command events.
 * The line owns a chain of definitions, each owning a chain of items; SelectDef points
 * current_def_ into it, and drawing, hit testing and key lookup read from there. ItemsWidth,
 * ItemAt and DrawSelected repeat the same layout arithmetic and have to change together, or clicks
 * would miss what is drawn.
 */
#include "platform/ui/status_line.h"

#include "platform/ui/menu.h"

namespace moldar::ui {

// Unlinks one node at a time: next is moved out of a node before that node is deleted, so nested
// destructors find no successor. Default destruction would recurse once per item.
StatusItem::~StatusItem() {
  std::unique_ptr<StatusItem> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

StatusDef::~StatusDef() {
  std::unique_ptr<StatusDef> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

std::unique_ptr<StatusItem> NewStatusKey(std::string text, uint16_t key_code, uint16_t command,
                                         std::unique_ptr<StatusItem> next) {
  auto item = std::make_unique<StatusItem>();
  item->text = std::move(text);
  item->key_code = key_code;
  item->command = command;
  item->next = std::move(next);
  return item;
}

std::unique_ptr<StatusDef> NewStatusDef(uint16_t min, uint16_t max, std::unique_ptr<StatusItem> items,
                                        std::unique_ptr<StatusDef> next) {
  auto def = std::make_unique<StatusDef>();
  def->min = min;
  def->max = max;
  def->items = std::move(items);
  def->next = std::move(next);
  return def;
}

std::unique_ptr<StatusItem> operator+(std::unique_ptr<StatusItem> a, std::unique_ptr<StatusItem> b) {
  if (!a) return b;
  StatusItem* last = a.get();
  while (last->next) last = last->next.get();
  last->next = std::move(b);
  return a;
}

std::unique_ptr<StatusDef> operator+(std::unique_ptr<StatusDef> a, std::unique_ptr<StatusDef> b) {
  if (!a) return b;
  StatusDef* last = a.get();
  while (last->next) last = last->next.get();
  last->next = std::move(b);
  return a;
}

StatusLine::StatusLine(const Rect& bounds, std::unique_ptr<StatusDef> defs) : View(bounds), defs_(std::move(defs)) {
  // Both horizontal edges follow the owner's bottom, so the height stays and the line moves with
  // it; only the right edge moves sideways, which stretches the width.
  grow_mode = GrowFlag::kLoY | GrowFlag::kHiX | GrowFlag::kHiY;
  event_mask = EventKind::kMouseDown | EventKind::kKeyDown | EventKind::kBroadcast;
  SelectDef(kNoHelpContext);
}

void StatusLine::SetDefs(std::unique_ptr<StatusDef> defs) {
  defs_ = std::move(defs);
  // The assignment above freed the old chain, so current_def_ dangles until this call sets it
  // anew; nothing may read it in between.
  SelectDef(help_ctx_shown_);
  DrawView();
}

void StatusLine::SelectDef(uint16_t context) {
  help_ctx_shown_ = context;
  current_def_ = nullptr;
  // The first match wins, so a narrow range has to stand before a wide one that includes it:
  // behind 0..65535, a range 100..200 is never reached.
  for (const StatusDef* d = defs_.get(); d; d = d->next.get()) {
    if (context >= d->min && context <= d->max) {
      current_def_ = d;
      return;
    }
  }
}

void StatusLine::Update() {
  View* top = TopView();
  uint16_t h = top ? top->GetHelpCtx() : kNoHelpContext;
  if (h == help_ctx_shown_) return;
  const StatusDef* before = current_def_;
  // The old hint is fetched before SelectDef overwrites the context, so a new context that changes
  // neither definition nor hint causes no redraw.
  std::string hint_before = Hint(help_ctx_shown_);
  SelectDef(h);
  if (current_def_ != before || Hint(h) != hint_before) DrawView();
}

std::string StatusLine::Hint(uint16_t) const { return {}; }

std::string_view StatusLine::GetPalette() const {
  static const Palette palette = MakePalette({2, 3, 4, 5, 6, 7});
  return palette;
}

int StatusLine::ItemsWidth() const {
  int width = 0;
  if (!current_def_) return 0;
  for (const StatusItem* p = current_def_->items.get(); p; p = p->next.get()) {
    if (p->text.empty()) continue;
    // The two extra cells are a blank on either side, so a text of 10 cells takes 12. The first
    // item that does not fit ends the row, even if a shorter one follows.
    const int w = CStrLenCp437(p->text) + 2;
    if (width + w > Size().x) break;
    width += w;
  }
  return width;
}

bool StatusLine::HintCoversItems() const {
  const std::string hint = Hint(help_ctx_shown_);
  // The 2 covers the separator and the blank after it. With a width of 80 and items taking 30, a
  // hint of 48 bytes just fits and one of 49 takes the line.
  return !hint.empty() && ItemsWidth() + 2 + static_cast<int>(hint.size()) > Size().x;
}

const StatusItem* StatusLine::ItemAt(int x) const {
  if (!current_def_ || x < 0 || HintCoversItems()) return nullptr;
  int pos = 0;
  for (const StatusItem* p = current_def_->items.get(); p; p = p->next.get()) {
    if (p->text.empty()) continue;
    int w = CStrLenCp437(p->text) + 2;
    if (pos + w > Size().x) return nullptr;
    // A first item 12 cells wide answers for columns 0 to 11, and the next begins at 12. Disabled
    // items are returned too, so the caller has to check the command.
    if (x >= pos && x < pos + w) return p;
    pos += w;
  }
  return nullptr;
}

void StatusLine::Draw() { DrawSelected(nullptr); }

void StatusLine::DrawSelected(const StatusItem* selected) {
  int w = Size().x;
  if (w <= 0 || Size().y <= 0) return;
  DrawBuffer b(w);
  uint8_t normal = MapColor(kStatusNormal);
  b.MoveChar(0, U' ', normal, w);
  int x = 0;
  const std::string hint = Hint(help_ctx_shown_);
  if (HintCoversItems()) {
    // A hint too long to follow the items takes the line; their keys work
    // all the same.
    b.MoveCp437(1, hint, normal);
    WriteLine(0, 0, w, Size().y, b);
    return;
  }
  if (current_def_) {
    for (const StatusItem* p = current_def_->items.get(); p; p = p->next.get()) {
      if (p->text.empty()) continue;
      int len = CStrLenCp437(p->text) + 2;
      if (x + len > w) break;
      bool enabled = CommandEnabled(p->command);
      bool sel = p == selected;
      uint16_t colors;
      if (!enabled) {
        uint8_t c = MapColor(sel ? kStatusSelectedDisabled : kStatusDisabled);
        // Both bytes get the same attribute, so the hot key of a disabled item does not stand out
        // from its text.
        colors = static_cast<uint16_t>(c | (c << 8));
      } else if (sel) {
        colors = GetColor(kStatusSelected | (kStatusSelectedHotKey << 8));
      } else {
        colors = GetColor(kStatusNormal | (kStatusHotKey << 8));
      }
      b.MoveChar(x, U' ', static_cast<uint8_t>(colors & 0xFF), len);
      b.MoveCStrCp437(x + 1, p->text, colors);
      x += len;
    }
  }
  if (!hint.empty() && x + 2 < w) {
    b.MoveChar(x, U'│', normal, 1);
    b.MoveCp437(x + 2, hint, normal);
  }
  WriteLine(0, 0, w, 1, b);
  if (Size().y > 1) {
    b.MoveChar(0, U' ', normal, w);
    WriteLine(0, 1, w, Size().y - 1, b);
  }
}

void StatusLine::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case EventKind::kMouseDown: {
      if (!MouseInView(event.mouse.where)) break;
      const StatusItem* shown = nullptr;
      Event e = event;
      do {
        const StatusItem* under = MouseInView(e.mouse.where) ? ItemAt(MakeLocal(e.mouse.where).x) : nullptr;
        if (under != shown) {
          shown = under;
          DrawSelected(shown);
        }
      } while (MouseEvent(e, EventKind::kMouseMove | EventKind::kMouseAuto));
      if (shown) DrawSelected(nullptr);
      // The loop ends on the release without testing its position, so the item is looked up once
      // more; the command is given only if it is the item highlighted last.
      const StatusItem* released = MouseInView(e.mouse.where) ? ItemAt(MakeLocal(e.mouse.where).x) : nullptr;
      if (released && released == shown && CommandEnabled(released->command)) {
        event = Event::Command(released->command);
      } else {
        ClearEvent(event);
      }
      break;
    }
    case EventKind::kKeyDown:
      if (!current_def_) break;
      for (const StatusItem* p = current_def_->items.get(); p; p = p->next.get()) {
        // Key code 0 means no key. A disabled item does not end the search, so a later item with
        // the same key can still answer; without a match the event stays a key press.
        if (p->key_code != 0 && p->key_code == event.key.code && CommandEnabled(p->command)) {
          event = Event::Command(p->command);
          break;
        }
      }
      break;
    case EventKind::kBroadcast:
      if (event.message.command == cmCommandSetChanged)
        DrawView();
      else if (event.message.command == cmIdle)
        Update();
      break;
    default:
      break;
  }
}

}  // namespace moldar::ui
