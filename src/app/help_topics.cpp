/*
 * Builds the table of help topics from the fixed texts here and the menu tree, then answers
 * lookups from it. InstallHelpTopics has to run before HelpStatusLine::Hint or KeysHelpCommand can
 * find its topics. It adds the fixed topics first, lets WalkMenu add topics for menu items whose
 * context is still free and collect their shortcut keys, and finally writes the list of all keys
 * from that collection. Menu texts arrive in CP437 and are converted, since the topics hold UTF-8.
 */
#include "app/help_topics.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/app_commands.h"
#include "app/utility_app.h"
#include "platform/text/cp437.h"
#include "platform/ui/commands.h"
#include "platform/ui/help.h"
#include "views/help_contexts.h"

namespace moldar::app {

namespace {

using namespace views;

// The shared key blocks end with a line feed, so joining two of them with a single "\n" leaves one
// blank line between them. WalkMenu ends each menu item's topic with this block, and the list of
// all keys repeats it.
constexpr std::string_view kMenuKeys =
    "In a menu:\n"
    "  Up, Down        the item above or below\n"
    "  Left, Right     the menu beside (or a submenu)\n"
    "  Enter           choose the item (or open its submenu)\n"
    "  letter          the item with that highlighted letter\n"
    "  Esc             close one level\n"
    "  F1              this help for the highlighted item\n";

// Appended to the topics whose WindowTopic row has dialog set, and once to the list of all keys. A
// key that works in one dialog alone belongs in that row's keys instead.
constexpr std::string_view kDialogKeys =
    "In every dialog:\n"
    "  Tab, Shift-Tab  next / previous control\n"
    "  Alt-letter      the control whose label has that letter\n"
    "  Enter           the default button\n"
    "  Esc             cancel\n"
    "  Down            on a line with a \u2590\u2193\u258c: the earlier entries\n"
    "  F1              this help\n"
    "In a line of text: Left, Right, Ctrl-Left, Ctrl-Right (by word), Home,\n"
    "End, Backspace, Del, Ins (overwrite), Shift+movement selects, Ctrl-Y\n"
    "clears.\n";

// Counterpart of kDialogKeys for rows with dialog false. The desktop topic shows it as well, after
// kGlobalKeys.
constexpr std::string_view kWindowKeys =
    "Every window:\n"
    "  Ctrl-F5         move (arrows) and resize (Shift+arrows), Enter keeps\n"
    "  F5              zoom (where the window allows it)\n"
    "  F6, Shift-F6    next / previous window\n"
    "  F4              close\n"
    "  F2, F3          tile / cascade the windows\n";

// Shown in the desktop topic and at the top of the list of all keys; the topics of single windows
// and dialogs do not repeat it.
constexpr std::string_view kGlobalKeys =
    "Anywhere:\n"
    "  F1              help for what is in front\n"
    "  F10             the menu bar\n"
    "  Alt-letter      the menu with that letter (Alt-Space: \u2261)\n"
    "  Alt-1..Alt-9    the window with that number\n"
    "  Alt-X           exit (an open file is closed first)\n"
    "  Ctrl-Z          suspend to the shell (fg brings the program back);\n"
    "                  in a buffer window Ctrl-Z is Undo: use File > Suspend\n";

// One fixed topic, from which InstallHelpTopics makes a ui::HelpTopic. The views and pointers
// refer to string literals, so a row owns nothing.
struct WindowTopic {
  uint16_t context;
  const char* title;
  // Shown on the status line while this context is in front; an empty string leaves the line
  // without a hint.
  const char* hint;
  // Key lines must start with two spaces and introductory lines must not: the list of all keys
  // copies just the indented lines of the window rows. May be empty, and then the topic consists
  // of the shared block alone.
  std::string_view keys;
  // Selects kDialogKeys or kWindowKeys as the ending of the topic, and keeps dialog rows out of
  // the list of all keys.
  bool dialog;
};

// These rows are added before the menu is walked, so a menu item that shares a context with one of
// them gets this text and not a generated topic.
const WindowTopic kWindowTopics[] = {
    {kDataBufferHelpContext, "Data Buffer", "",
     "The data buffer of the open file: hexadecimal on the left, characters\n"
     "on the right. Every read shows the record here; Update and Insert\n"
     "write what it holds.\n\n"
     "  Arrows          move the cursor\n"
     "  PgUp, PgDn      a page up / down\n"
     "  Ctrl-PgUp       the first byte\n"
     "  Ctrl-PgDn       the last byte\n"
     "  Tab, Shift-Tab  the other pane (same byte)\n"
     "  0-9, A-F        in the hex pane: set half a byte\n"
     "  any character   in the character pane: set the byte (also Enter,\n"
     "                  Backspace and Esc, as bytes)\n"
     "  Ctrl-Z          undo the last change\n"
     "  Ctrl-F          find bytes (hex pairs, or \"text)\n"
     "  Ctrl-T          go to an offset (from 1)\n",
     false},
    {kKeyBufferHelpContext, "Key Buffer", "",
     "The key buffer of the open file: the key the Get commands look for,\n"
     "and the key of the record read last.\n\n"
     "  Arrows          move the cursor\n"
     "  PgUp, PgDn      a page up / down\n"
     "  Ctrl-PgUp       the first byte\n"
     "  Ctrl-PgDn       the last byte\n"
     "  Tab, Shift-Tab  the other pane (same byte)\n"
     "  0-9, A-F        in the hex pane: set half a byte\n"
     "  any character   in the character pane: set the byte\n"
     "  Ctrl-Z          undo the last change\n"
     "  Ctrl-F          find bytes\n"
     "  Ctrl-T          go to an offset (from 1)\n",
     false},
    {kKeyBrowserHelpContext, "Key Browser", "",
     "One line per record along the current key path, every key field\n"
     "decoded by its type.\n\n"
     "  Up, Down        the line above / below (more records are read)\n"
     "  PgUp, PgDn      a page\n"
     "  Home, End       the top / bottom line of the window\n"
     "  Ctrl-PgUp       the first record of the key path\n"
     "  Ctrl-PgDn       the last record of the key path\n"
     "  Left, Right     shift the lines sideways\n"
     "  Space           make the line's record current (data buffer)\n",
     false},
    {kFieldsHelpContext, "Fields", "",
     "Every field of the data buffer under its name, decoded by its type.\n\n"
     "  Up, Down        the field above / below\n"
     "  PgUp, PgDn      a page\n"
     "  Enter           type a new value for the field\n"
     "  Ctrl-W          write the layout shown to the layout file\n",
     false},
    {kStatisticsHelpContext, "File Statistics", "",
     "The open file's statistics and its key segments.\n\n"
     "  Up, Down        scroll a line\n"
     "  PgUp, PgDn      scroll a page\n",
     false},
    {kOpenDialogHelpContext, "Open File", "Choose a record file: type its name or pick it from the list",
     "Type a name (completed with the default extension) or pick a file in\n"
     "the list; directories open on Enter, \"..\" goes up. The owner line\n"
     "and the mode buttons say how the file is opened.\n",
     true},
    {kFileDialogHelpContext, "Choose a File", "Choose the second file: type its name or pick it from the list",
     "Type a name or pick a file in the list; directories open on Enter.\n"
     "A file that exists is only replaced after you say Yes.\n",
     true},
    {kCreateDialogHelpContext, "Create File", "Define the new file: record size, page size, flags, then its keys",
     "The file's name, record length, page size and flags; Create then\n"
     "asks for every key segment in turn.\n",
     true},
    {kKeySegmentDialogHelpContext, "Key Segment", "One key segment: type, position, length and flags",
     "The key type (radio buttons), the position (from 1) and length of the\n"
     "segment in the record, and its flags. Another segment of the same key\n"
     "follows when Segmented is checked.\n",
     true},
    {kPageSizeDialogHelpContext, "Calculate Page Size",
     "Record size and keys with duplicates: the best page size follows",
     "Give the record size and the number of keys that allow duplicates;\n"
     "OK shows every page size with what it holds.\n",
     true},
    {kPageSizeTableHelpContext, "Page Size", "Records per page and waste for every page size", "", true},
    {kSetOwnerDialogHelpContext, "Set Owner", "Owner name, twice, and how the owner guards the file",
     "The owner name must be typed the same twice. The buttons say whether\n"
     "others may read the file without the name and whether the data are\n"
     "encrypted.\n",
     true},
    {kTypedKeyDialogHelpContext, "Typed Key", "One value per key segment, in its own type",
     "Each line takes a value in its segment's type (a number, a date as\n"
     "2001-02-03, money as -12.50, text); OK fills the key buffer.\n",
     true},
    {kSearchDialogHelpContext, "Search", "Field, condition and value: the next record that matches",
     "The field by name, the condition (equals, contains, range), the value\n"
     "or the range, and whether to follow the key path or physical order.\n"
     "Esc stops a search under way.\n",
     true},
    {kColorDialogHelpContext, "Colors", "Pick a group and an item, then its colours",
     "  Tab             group list, item list, foreground, background\n"
     "  arrows          move in a list or a colour grid\n",
     true},
};

// Ties a single command to its status line hint, which also becomes the first sentence of the
// item's help topic.
struct MenuHint {
  uint16_t command;
  const char* hint;
};

// Hints are written without a final period, because WalkMenu adds one when it puts the hint into
// the topic text. A command missing here still gets a topic, with an empty hint.
const MenuHint kMenuHints[] = {
    {cmAbout, "The program's name and version"},
    {cmKeysHelp, "Every key of the program"},
    {cmOpen, "Open a record file, with an owner name and an open mode"},
    {cmCreate, "Create a new file from a file and key definition"},
    {cmClone, "Make a new empty file with the open file's definition"},
    {cmRecover, "Copy the readable records of a damaged file into a new file"},
    {cmLoad, "Insert the records of a sequential file"},
    {cmSave, "Write the records to a sequential file"},
    {cmCloseFile, "Close the open file"},
    {cmSetOwner, "Give the open file an owner name"},
    {cmClearOwner, "Take the owner name off the open file"},
    {cmUnloadManager, "Unload the record manager"},
    {cmResetManager, "Reset the record manager: every file closed, locks freed"},
    {ui::cmSuspend, "Back to the shell; fg brings the program back"},
    {ui::cmQuit, "Leave the program (an open file is closed first)"},
    {cmGetFirst, "Read the first record along the key path"},
    {cmGetLast, "Read the last record along the key path"},
    {cmGetPrevious, "Read the record before the current one"},
    {cmGetNext, "Read the record after the current one"},
    {cmGetEqual, "Read the record whose key equals the key buffer"},
    {cmGetGreater, "Read the first record with a greater key"},
    {cmGetGreaterOrEqual, "Read the first record with an equal or greater key"},
    {cmGetLess, "Read the last record with a smaller key"},
    {cmGetLessOrEqual, "Read the last record with an equal or smaller key"},
    {cmStepFirst, "Read the first record in physical order"},
    {cmStepLast, "Read the last record in physical order"},
    {cmStepPrevious, "Read the physically previous record"},
    {cmStepNext, "Read the physically next record"},
    {cmGetPosition, "Show the current record's position"},
    {cmGetDirect, "Read the record at a position"},
    {cmTypedKey, "Fill the key buffer with typed values"},
    {cmInputKeyPath, "Read along this key path"},
    {cmOutputKeyPath, "Write with this key path current"},
    {cmInsert, "Insert the data buffer as a new record"},
    {cmUpdate, "Write the data buffer over the current record"},
    {cmDelete, "Delete the current record"},
    {cmBeginTransaction, "Start a transaction"},
    {cmAbortTransaction, "Undo everything since Begin Transaction"},
    {cmEndTransaction, "Keep everything since Begin Transaction"},
    {cmClearBuffer, "Fill the data buffer with zeros"},
    {cmStatistics, "The open file's statistics and keys"},
    {cmDataBuffer, "A window on the data buffer"},
    {cmKeyBuffer, "A window on the key buffer"},
    {cmBrowseKeys, "The records' keys, decoded, along the key path"},
    {cmFields, "The data buffer's fields, decoded, to edit by value"},
    {cmSearch, "Find the next record by a field's value"},
    {cmManagerVersion, "The record manager's version"},
    {cmNoLocks, "Read without locking records"},
    {cmSingleNowaitLocks, "Lock one record per read; do not wait for others"},
    {cmSingleWaitLocks, "Lock one record per read; wait while it is locked"},
    {cmMultipleNowaitLocks, "Lock every record read; do not wait for others"},
    {cmMultipleWaitLocks, "Lock every record read; wait while one is locked"},
    {cmUnlockAll, "Free every record lock held"},
    {ui::cmResize, "Move and resize the front window with the keyboard"},
    {ui::cmZoom, "The front window over the whole desktop, and back"},
    {ui::cmNext, "Bring the rearmost window to the front"},
    {ui::cmPrev, "Send the front window to the back"},
    {ui::cmClose, "Close the front window"},
    {ui::cmTile, "Place the windows side by side"},
    {ui::cmCascade, "Stack the windows one cell apart"},
    {cmPrint, "Print the front window"},
    {cmPageSize, "The best page size for a record layout"},
    {cmColors, "Change the colours of the screen"},
    {cmColorPalette, "The standard colours"},
    {cmBlackWhitePalette, "Shades of grey"},
    {cmMonochromePalette, "Plain, bold, underlined and reverse"},
    {cmToggleVideo, "Switch between 25 and 50 lines"},
    {cmChangeInterrupt, "The record manager's interrupt number"},
    {cmBufferSize, "The size of the data buffer for variable-length records"},
    {cmDefaultExtension, "The extension the file dialogs add"},
    {cmOutputDevice, "Where Print writes"},
    {cmSaveSetup, "Keep the options in the setup file"},
    {cmLoadSetup, "Read the options from the setup file"},
};

// Matches one exact command, unlike FindCommand, which matches ranges. A command that shares a
// routine with others therefore needs its own row here; the row for cmInputKeyPath, say, gives no
// hint to a higher number in the same table entry.
const char* HintOf(uint16_t command) {
  for (const MenuHint& h : kMenuHints)
    if (h.command == command) return h.hint;
  return nullptr;
}

// "~O~pen..." -> "Open" (UTF-8).
std::string PlainItemText(const std::string& cp437) {
  // Works on the CP437 bytes and converts last. "~O~pen..." loses its tildes to give "Open...",
  // then the dots are taken off the end one at a time. Periods inside the text stay.
  std::string out;
  for (char c : cp437)
    if (c != '~') out += c;
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  // An item made up of nothing but dots, blanks and tildes is empty by now, and the search gives
  // npos. That case is caught because substr(npos) would throw.
  size_t start = out.find_first_not_of(' ');
  out = start == std::string::npos ? std::string() : out.substr(start);
  return text::Cp437ToUtf8(out);
}

// Fills UTF-8 text with blanks up to `width` cells; text that is already that wide or wider comes
// back unchanged. "F3" padded to 16 gets 14 blanks.
std::string Pad(std::string text, size_t width) {
  // Columns count code points.
  size_t cells = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The down arrow is
  // E2 86 93: E2 counts, 86 and 93 do not, so its three bytes make one cell. Using size() would
  // misalign rows with such characters.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++cells;
  if (cells < width) text.append(width - cells, ' ');
  return text;
}

// Menu items, depth first: topics for each, and the key list.
void WalkMenu(const ui::Menu& menu, const std::string& path, ui::HelpTable& table, std::string& keys) {
  // Follows the sibling chain without taking ownership; `next` is an owning pointer, so the tree
  // must stay unchanged during the walk.
  for (const ui::MenuItem* item = menu.First(); item; item = item->next.get()) {
    if (item->IsSeparator()) continue;
    const std::string name = PlainItemText(item->text);
    // The path grows by one name per level: "Open" inside "File" becomes "File > Open", and an
    // item at the top level is just its own name. It serves as the topic's title and as the text
    // beside the key.
    const std::string where = path.empty() ? name : path + " > " + name;
    // A submenu is only a step on the path: it contributes its children, but no key line and no
    // topic of its own.
    if (item->IsSubmenu()) {
      WalkMenu(*item->submenu, where, table, keys);
      continue;
    }
    // Comes before the context check below, so an item that gets no topic still has its key
    // listed. The two leading blanks and the 16-cell column line up the paths for shorter key
    // texts.
    if (!item->key_text.empty()) keys += "  " + Pad(text::Cp437ToUtf8(item->key_text), 16) + where + "\n";
    // Context 0 means the item has no help of its own. A context already in the table keeps its
    // topic, so the fixed texts win over the menu and the first of several items sharing a context
    // wins over the later ones.
    if (item->help_ctx == 0 || table.Find(item->help_ctx)) continue;
    ui::HelpTopic topic;
    topic.context = item->help_ctx;
    topic.title = where;
    const char* hint = HintOf(item->command);
    // HintOf returns nullptr for an unlisted command, and a std::string must not be assigned a
    // null pointer.
    topic.hint = hint ? hint : "";
    // The hint gets its period here: "Close the open file" becomes "Close the open file." and a
    // blank line. Without a hint the text starts with the key line, or with kMenuKeys when there
    // is no key either.
    topic.text = topic.hint.empty() ? std::string() : topic.hint + ".\n\n";
    if (!item->key_text.empty()) topic.text += "Key: " + text::Cp437ToUtf8(item->key_text) + "\n\n";
    topic.text += kMenuKeys;
    table.Add(std::move(topic));
  }
}

}  // namespace

// Fills a local table and puts it in place at the end. The order matters: fixed topics, then the
// menu walk, which checks what is already there, then the list that needs the keys the walk
// collected.
void InstallHelpTopics(const ui::Menu& tree) {
  ui::HelpTable table;
  ui::HelpTopic desktop;
  // The topic for when nothing in front has a context of its own.
  desktop.context = ui::kNoHelpContext;
  desktop.title = "Help";
  desktop.text = std::string(kGlobalKeys) + "\n" + std::string(kWindowKeys) +
                 "\nFile > Open (Ctrl-O) opens a record file; the Input menu reads its\n"
                 "records, the View menu shows them. \u2261 > Keys lists every key.\n";
  table.Add(std::move(desktop));
  for (const WindowTopic& w : kWindowTopics) {
    ui::HelpTopic topic;
    topic.context = w.context;
    topic.title = w.title;
    topic.hint = w.hint;
    topic.text = std::string(w.keys);
    // Separates the row's own text from the shared block. Skipped for an empty text, as in the
    // "Page Size" row, so that the topic does not begin with a blank line.
    if (!topic.text.empty()) topic.text += "\n";
    topic.text += w.dialog ? kDialogKeys : kWindowKeys;
    table.Add(std::move(topic));
  }
  ui::HelpTopic message;
  // Message boxes have no row in kWindowTopics, since they need neither the shared dialog keys nor
  // a hint.
  message.context = kMessageHelpContext;
  message.title = "Message";
  message.text = "  Enter           the default button\n  Esc             close (or cancel)\n";
  table.Add(std::move(message));

  // Collects one line per menu item with a shortcut, in menu order, across all levels of the
  // recursion.
  std::string menu_keys;
  WalkMenu(tree, "", table, menu_keys);

  ui::HelpTopic all;
  all.context = kAllKeysHelpContext;
  all.title = "Keys";
  all.hint = "Every key of the program";
  all.text = std::string(kGlobalKeys) + "\nMenu commands:\n" + menu_keys + "\n" + std::string(kWindowKeys) + "\n" +
             std::string(kMenuKeys) + "\n" + std::string(kDialogKeys);
  // Adds the keys particular to single windows. Dialog rows are left out here, as kDialogKeys
  // already stands in the list.
  for (const WindowTopic& w : kWindowTopics) {
    if (w.dialog || w.keys.empty()) continue;
    all.text += "\n" + std::string(w.title) + ":\n";
    // The key lines of the window's topic (those indented), without its
    // introduction.
    std::string_view rest = w.keys;
    // Takes one line per round from the front of the view; only the view shrinks, the literal is
    // untouched. For "Intro\n\n  Up  x\n" the rounds see "Intro", an empty line and "  Up  x", and
    // just the last one is copied.
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      // The line feed was cut off with the line and is put back. A continuation line, such as the
      // second line of "any character" in the Data Buffer row, is indented too and is kept with
      // its key.
      if (line.starts_with("  ")) all.text += std::string(line) + "\n";
      // A last line without a line feed ends the loop here. Going on would remove npos + 1
      // characters, which wraps to 0, and the loop would not end.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  table.Add(std::move(all));
  // Replaces the whole global table, so calling this again with another menu tree leaves no topics
  // of the earlier one behind.
  ui::GlobalHelpTable() = std::move(table);
}

// Returns a copy of the hint, or an empty string for an unknown context and for a topic without a
// hint.
std::string HelpStatusLine::Hint(uint16_t context) const {
  // The desktop has a topic under this context, but its hint is not looked up: the line stays free
  // of a hint when no context is set.
  if (context == ui::kNoHelpContext) return {};
  const ui::HelpTopic* topic = ui::GlobalHelpTable().Find(context);
  return topic != nullptr ? topic->hint : std::string();
}

// Relies on the topic that InstallHelpTopics adds last. The command table reaches this function
// through Plain.
void KeysHelpCommand(UtilityApp& app) { app.ShowHelp(kAllKeysHelpContext); }

}  // namespace moldar::app
