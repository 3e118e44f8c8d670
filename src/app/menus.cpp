/*
 * Builds the menu tree for the application's menu bar and the table of status-line keys. Each
 * top-level menu comes from its own function: items are chained with +, handed to NewMenu, and
 * ownership passes upwards through unique_ptr until BuildMenuTree returns the root. The tree holds
 * no behaviour, since an item carries a command number and the command functions do the work. Code
 * that changes the tree later finds items by command, so the numbers must stay in step with it.
 * Key codes follow the PC keyboard layout, with the scan code in the high byte and the character
 * in the low byte.
 */
#include "app/menus.h"

#include "app/app_commands.h"
#include "app/check_menu.h"
#include "platform/ui/commands.h"
#include "views/help_contexts.h"

namespace moldar::app {

namespace {

using ui::kNoHelpContext;
using ui::NewItem;
using ui::NewLine;
using ui::NewMenu;
using ui::NewSubMenu;

// Every item names its help topic by its command.
std::unique_ptr<ui::MenuItem> Item(const char* text, const char* key_text, uint16_t key_code, uint16_t command) {
  return NewItem(text, key_text, key_code, command, views::MenuItemHelpContext(command));
}
// Check items carry no shortcut. Their marks are set later by SetCheckGroup, which takes the first
// and last command of a group and the one to mark; SetLockMode and SelectKeyPath call it.
std::unique_ptr<ui::MenuItem> Check(const char* text, uint16_t command) {
  return NewCheckItem(text, "", 0, command, views::MenuItemHelpContext(command));
}
// For items without a shortcut: the key text is empty and the key code 0 stands for no key.
std::unique_ptr<ui::MenuItem> Item(const char* text, uint16_t command) { return Item(text, "", 0, command); }

// Key 1 is the fixed anchor of the submenu. RebuildKeyPathMenu finds it by first_command, removes
// what follows it and appends the further keys of the open file as first_command + 1,
// first_command + 2 and so on, so those numbers must stay reserved for key paths.
std::unique_ptr<ui::MenuItem> KeyPathSubmenu(uint16_t first_command) {
  return NewSubMenu("~K~ey Path", kNoHelpContext, NewMenu(Check("Key  1", first_command)));
}

std::unique_ptr<ui::MenuItem> SystemMenu() {
  // The hex escape ends at the tilde because that is not a hex digit; a letter from A to F
  // straight after it would be read as part of the number.
  return NewSubMenu("~\xF0~", kNoHelpContext, NewMenu(Item("~A~bout...", cmAbout) + Item("~K~eys...", cmKeysHelp)));
}

// Ctrl-O shows how a code is put together: 0x18 is the scan code of the O key and 0x0F is 15, O
// being the fifteenth letter. Suspend shows Ctrl-Z but passes key code 0, so the menu itself binds
// no key to it.
std::unique_ptr<ui::MenuItem> FileMenu() {
  return NewSubMenu(
      "~F~ile", kNoHelpContext,
      NewMenu(Item("~O~pen...", "Ctrl-O", 0x180F, cmOpen) + Item("Create...", cmCreate) + Item("Clone...", cmClone) +
              Item("Recover...", cmRecover) + Item("Load...", cmLoad) + Item("Save...", cmSave) +
              Item("~C~lose", "Ctrl-C", 0x2E03, cmCloseFile) + NewLine() + Item("Set Owner", cmSetOwner) +
              Item("Clear Owner", cmClearOwner) + NewLine() + Item("~U~nload Manager", cmUnloadManager) +
              Item("~R~eset  Manager", cmResetManager) + NewLine() + Item("~S~uspend", "Ctrl-Z", 0, ui::cmSuspend) +
              Item("E~x~it", "Alt-X", 0x2D00, ui::cmQuit)));
}

// Ctrl and Alt shortcuts on one letter share the scan code and differ in the low byte: Ctrl-P is
// 0x1910 for Get Previous, Alt-P is 0x1900 for Step Previous.
std::unique_ptr<ui::MenuItem> InputMenu() {
  return NewSubMenu(
      "~I~nput", kNoHelpContext,
      NewMenu(
          KeyPathSubmenu(cmInputKeyPath) + NewLine() + Item("Get ~F~irst", "Ctrl-Home", 0x7700, cmGetFirst) +
          Item("Get ~L~ast", "Ctrl-End", 0x7500, cmGetLast) + Item("Get ~P~revious", "Ctrl-P", 0x1910, cmGetPrevious) +
          Item("Get ~N~ext", "Ctrl-N", 0x310E, cmGetNext) + NewLine() +
          Item("Get ~E~qual", "Ctrl-E", 0x1205, cmGetEqual) + Item("Get Greater Than", "Ctrl-G", 0x2207, cmGetGreater) +
          Item("Get Greater or Equal", cmGetGreaterOrEqual) + Item("Get Less Than", "Ctrl-L", 0x260C, cmGetLess) +
          Item("Get Less Than or Equal", cmGetLessOrEqual) + NewLine() + Item("Step First", cmStepFirst) +
          Item("Step Last", cmStepLast) + Item("Step Previous", "Alt-P", 0x1900, cmStepPrevious) +
          Item("Step Next", "Alt-N", 0x3100, cmStepNext) + NewLine() + Item("Get Position", cmGetPosition) +
          Item("Get Direct", cmGetDirect) + Item("~T~yped Key...", cmTypedKey)));
}

// Ctrl-I yields the same character as Tab, 9, so the scan code 0x17 in the high byte is what tells
// the two keys apart.
std::unique_ptr<ui::MenuItem> OutputMenu() {
  return NewSubMenu(
      "~O~utput", kNoHelpContext,
      NewMenu(KeyPathSubmenu(cmOutputKeyPath) + NewLine() + Item("~I~nsert", "Ctrl-I", 0x1709, cmInsert) +
              Item("~U~pdate", "Ctrl-U", 0x1615, cmUpdate) + Item("~D~elete", "Ctrl-D", 0x2004, cmDelete) + NewLine() +
              Item("~B~egin Transaction", "Alt-B", 0x3000, cmBeginTransaction) +
              Item("~A~bort Transaction", "Alt-A", 0x1E00, cmAbortTransaction) +
              Item("~E~nd Transaction", "Alt-E", 0x1200, cmEndTransaction) + NewLine() +
              Item("~C~lear Buffer", cmClearBuffer)));
}

std::unique_ptr<ui::MenuItem> ViewMenu() {
  return NewSubMenu(
      "~V~iew", kNoHelpContext,
      NewMenu(Item("~S~tatistics", "Alt-S", 0x1F00, cmStatistics) +
              Item("~D~ata Buffer", "Alt-D", 0x2000, cmDataBuffer) +
              Item("~K~ey Buffer", "Alt-K", 0x2500, cmKeyBuffer) + Item("~B~rowse Key Fields", cmBrowseKeys) +
              Item("~F~ields", cmFields) + Item("Searc~h~...", cmSearch) +
              Item("Manager ~V~ersion", "Ctrl-V", 0x2F16, cmManagerVersion)));
}

// The five modes exclude each other: SetLockMode treats cmNoLocks to cmMultipleWaitLocks as one
// check group, so a new mode needs a command inside that range and a case in LockBiasFor.
std::unique_ptr<ui::MenuItem> LocksMenu() {
  return NewSubMenu("~L~ocks", kNoHelpContext,
                    NewMenu(Check("~N~o Locks ", cmNoLocks) + Check("~S~ingle Nowait Locks ", cmSingleNowaitLocks) +
                            Check("Single ~W~ait Locks ", cmSingleWaitLocks) +
                            Check("~M~ultiple Nowait Locks ", cmMultipleNowaitLocks) +
                            Check("Mul~t~iple Wait Locks ", cmMultipleWaitLocks) + NewLine() +
                            Item("~U~nlock All Records", cmUnlockAll)));
}

std::unique_ptr<ui::MenuItem> WindowMenu() {
  return NewSubMenu(
      "~W~indow", kNoHelpContext,
      NewMenu(Item("~R~esize/move", "Ctrl-F5", 0x6200, ui::cmResize) + Item("~Z~oom", "F5", 0x3F00, ui::cmZoom) +
              Item("~N~ext", "F6", 0x4000, ui::cmNext) + Item("~P~rev", "Shift-F6", 0x5900, ui::cmPrev) +
              Item("~C~lose", "F4", 0x3E00, ui::cmClose) + Item("~T~ile", "F2", 0x3C00, ui::cmTile) +
              Item("~C~ascade", "F3", 0x3D00, ui::cmCascade) + Item("Pr~i~nt", cmPrint)));
}

// The nested menus are built first as locals and moved into their parent, because a unique_ptr
// cannot be copied; both locals are empty afterwards.
std::unique_ptr<ui::MenuItem> MiscMenu() {
  auto default_colors =
      NewSubMenu("~D~efault Colors", kNoHelpContext,
                 NewMenu(Item("~C~olor", cmColorPalette) + Item("~B~lack and White", cmBlackWhitePalette) +
                         Item("~M~onochrome", cmMonochromePalette)));
  auto options = NewSubMenu(
      "~O~ptions", kNoHelpContext,
      NewMenu(Item("~C~olors...", cmColors) + std::move(default_colors) + Item("Toggle ~V~ideo Mode", cmToggleVideo) +
              Item("Change ~I~nterrupt...", cmChangeInterrupt) + Item("Change ~B~uffer Size...", cmBufferSize) +
              Item("Default ~E~xtension...", cmDefaultExtension) + Item("~O~uptut  Device...", cmOutputDevice) +
              Item("~S~ave Setup", cmSaveSetup) + Item("~L~oad Setup", cmLoadSetup)));
  return NewSubMenu("~M~isc", kNoHelpContext, NewMenu(Item("~P~age size...", cmPageSize) + std::move(options)));
}

}  // namespace

// The order of the operands is the order of the menus. The builders share no state, so it does not
// matter which of them the compiler calls first.
std::unique_ptr<ui::Menu> BuildMenuTree() {
  return NewMenu(SystemMenu() + FileMenu() + InputMenu() + OutputMenu() + ViewMenu() + LocksMenu() + WindowMenu() +
                 MiscMenu());
}

// The codes repeat those of the menu items, such as 0x7700 for Ctrl-Home in the Input menu, so a
// changed shortcut has to be changed in both places.
std::vector<StatusKey> StatusKeys() {
  return {
      {"", 0x4400, ui::cmMenu},
      {"~Alt-X~ Exit", 0x2D00, ui::cmQuit},
      {"~Ctrl-Home~ First", 0x7700, cmGetFirst},
      {"~Ctrl-End~ Last", 0x7500, cmGetLast},
      {"~Ctrl-N~ Next", 0x310E, cmGetNext},
      {"~Ctrl-P~ Prev", 0x1910, cmGetPrevious},
      // Shown only: F1 itself is left to the menus and the views, so that
      // it gives the help of what is in front.
      {"~F1~ Help", 0, ui::cmHelp},
  };
}

}  // namespace moldar::app
