/*
 * Keeps a list of file entries and moves the focus through it as the user types. HandleEvent lets
 * the base class act first and passes what is still a key press to Search, which builds a key from
 * the focused entry's text and looks it up in the list. search_pos_ ties these steps together: it
 * counts the matched characters, places the cursor, and drops to 0 when the base class moves the
 * focus. Focus changes are announced to the owner on the way.
 */
#include "dialogs/search_list_box.h"

#include "dialogs/file_list_owner.h"
#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/text.h"

namespace moldar::dialogs {
namespace {

constexpr char32_t kBackspaceChar = 8;

// The character a key press types for the search, or 0.
char32_t SearchChar(const ui::Event& event) {
  // Tested before the modifier keys, so Backspace with Ctrl or Alt held still steps back.
  if (event.key.code == ui::kKeyBack) return kBackspaceChar;
  if (event.key.shift & (ui::kCtrlShift | ui::kAltShift)) return 0;
  char32_t ch = event.key.text;
  // When the event carries no text, its character code stands in, limited to printable ASCII.
  if (ch == 0) {
    const uint8_t byte = event.key.CharCode();
    if (byte >= 0x20 && byte < 0x7F) ch = byte;
  }
  return ch >= 0x20 && ch != 0x7F ? ch : 0;
}

bool IsAsciiLetter(char32_t ch) { return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z'); }

// Whether the first n characters agree, case ignored; both must be that long.
bool PrefixAgrees(std::u32string_view a, std::u32string_view b, size_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (ui::AsciiUpper(a[i]) != ui::AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace

SearchListBox::SearchListBox(const ui::Rect& bounds, ui::ScrollBar* scroll_bar, FileListOwner* owner)
    : ListViewer(bounds, 1, nullptr, scroll_bar), owner_(owner), list_(std::make_unique<FileEntryList>()) {
  ShowCursor();
  SetCursor(1, 0);
}

SearchListBox::~SearchListBox() = default;

const FileEntry* SearchListBox::FocusedEntry() const {
  const int f = Focused();
  if (f < 0 || static_cast<size_t>(f) >= list_->Count()) return nullptr;
  return &list_->At(static_cast<size_t>(f));
}

void SearchListBox::NewList(std::unique_ptr<FileEntryList> list) {
  list_ = list ? std::move(list) : std::make_unique<FileEntryList>();
  search_pos_ = 0;
  SetRange(static_cast<int>(list_->Count()));
  SetTopItem(0);
  if (Range() > 0) FocusItem(0);
  DrawView();
}

void SearchListBox::FocusItem(int item) {
  ListViewer::FocusItem(item);
  if (item >= 0 && static_cast<size_t>(item) < list_->Count()) Announce(list_->At(static_cast<size_t>(item)));
}

std::string SearchListBox::GetText(int item, int) {
  if (item < 0 || static_cast<size_t>(item) >= list_->Count()) return {};
  return EntryText(list_->At(static_cast<size_t>(item)));
}

void SearchListBox::SelectItem(int item) {
  // True only while HandleEvent passes a double click to the base class, so a selection from there
  // becomes cmOK.
  if (double_click_) {
    PutEvent(ui::Event::Command(ui::cmOK, this));
    return;
  }
  ListViewer::SelectItem(item);
}

void SearchListBox::Announce(const FileEntry& entry) {
  if (Owner() != nullptr)
    ui::Message(Owner(), ui::EventKind::kBroadcast, cmEntryFocused, const_cast<FileEntry*>(&entry));
}

void SearchListBox::SetState(ui::StateFlags state, bool enable) {
  ListViewer::SetState(state, enable);
  if ((state & ui::StateFlag::kFocused) && enable) {
    if (const FileEntry* e = FocusedEntry()) Announce(*e);
  }
}

void SearchListBox::HandleEvent(ui::Event& event) {
  const int before = Focused();
  double_click_ = event.what == ui::EventKind::kMouseDown && event.mouse.double_click;
  ListViewer::HandleEvent(event);
  double_click_ = false;
  // Compared before Search runs, so the focus changes that Search makes itself keep the search
  // going.
  if (Focused() != before) search_pos_ = 0;
  if (event.what != ui::EventKind::kKeyDown) return;
  const char32_t ch = SearchChar(event);
  if (ch == 0) return;
  const int old_pos = search_pos_;
  Search(event, ch);
  // A letter is used up even when nothing matches; another character, such as a digit or a
  // Backspace at position 0, stays available if the search did not move.
  if (search_pos_ != old_pos || IsAsciiLetter(ch)) ClearEvent(event);
}

void SearchListBox::Search(const ui::Event& event, char32_t ch) {
  const int old_focused = Focused();
  const FileEntry* focused = FocusedEntry();
  std::u32string text = focused ? ui::DecodeUtf8(EntryText(*focused)) : std::u32string();
  const int old_pos = search_pos_;
  if (ch == kBackspaceChar) {
    if (search_pos_ == 0) return;
    --search_pos_;
    if (search_pos_ == 0) shift_state_ = event.key.shift;
    text.resize(std::min(text.size(), static_cast<size_t>(search_pos_)));
  } else if (ch == U'.') {
    const size_t dot = text.find(U'.');
    // The text stays whole here. With "notes.txt" focused the dot is at index 5, so search_pos_
    // becomes 6 and the match below covers "notes."; without a dot the position falls to 0.
    search_pos_ = dot == std::u32string::npos ? 0 : static_cast<int>(dot) + 1;
  } else {
    ++search_pos_;
    if (search_pos_ == 1) shift_state_ = event.key.shift;
    // The matched part is kept and the new character added: with "readme" focused and two
    // characters matched, typing p looks for "rep".
    text.resize(std::min(text.size(), static_cast<size_t>(search_pos_ - 1)));
    text += ch;
  }
  const FileEntry key = GetKey(ui::EncodeUtf8(text));
  const size_t index = list_->Search(key);
  const auto n = static_cast<size_t>(search_pos_);
  // The index alone proves no match, so the entry's first n characters are compared too. On
  // failure the old position returns and the focus has not moved.
  if (index < list_->Count() && PrefixAgrees(ui::DecodeUtf8(EntryText(list_->At(index))), text, n)) {
    // Skipped when the entry is already focused, so that it is not announced again.
    if (static_cast<int>(index) != old_focused) FocusItem(static_cast<int>(index));
    PlaceSearchCursor();
  } else {
    search_pos_ = old_pos;
  }
}

void SearchListBox::PlaceSearchCursor() { SetCursor(1 + search_pos_, Focused() - TopItem()); }

void SearchListBox::Draw() {
  ListViewer::Draw();
  if (search_pos_ > 0 && Range() > 0) PlaceSearchCursor();
}

}  // namespace moldar::dialogs
