// The command table: the routine each command of the menus, the status line
// and the hot keys runs. Commands without an entry are left to the views.
#pragma once

#include <cstdint>

namespace moldar::app {

class UtilityApp;

using CommandRoutine = void (*)(UtilityApp& app, uint16_t command);

struct CommandEntry {
  uint16_t first;  // commands first..last (inclusive) share the routine
  uint16_t last;
  // nullptr for a command whose routine is not part of this program yet:
  // the command is taken and nothing happens.
  CommandRoutine routine;
};

// The entry of a command, or nullptr when the table has none.
const CommandEntry* FindCommand(uint16_t command);

}  // namespace moldar::app
