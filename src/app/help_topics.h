// The program's help: one table of topics (help context -> title, status
// line hint, keys), filled at start from the texts here and from the menu
// tree, and the status line that shows the hint of the focused item.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/menu.h"
#include "platform/ui/status_line.h"

namespace moldar::app {

class UtilityApp;

// Fills the global help table: the desktop (context 0), every window and
// dialog of views/help_contexts.h, every menu item of `tree` (its
// hint), and the list of every key (kAllKeysHelpContext) with the menus' key texts.
void InstallHelpTopics(const ui::Menu& tree);

// The status line with the hint of the focused window, dialog or menu item.
class HelpStatusLine : public ui::StatusLine {
 public:
  using StatusLine::StatusLine;
  std::string Hint(uint16_t context) const override;
};

// cmKeysHelp: the help window with every key.
void KeysHelpCommand(UtilityApp& app);

}  // namespace moldar::app
