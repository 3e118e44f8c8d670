// MOLDAR: the full-screen utility for keyed record files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/utility_app.h"
#include "cli/batch.h"
#include "platform/sys/path.h"
#include "platform/term/ncurses_terminal.h"

int main(int argc, char** argv) {
  using namespace moldar;
  // A first argument that names a batch command runs it without a screen
  // (a file of that name opens on the screen as ./NAME).
  if (argc > 1 && argv[1] != nullptr && cli::IsBatchCommand(argv[1])) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return cli::RunBatch(args);
  }
  const app::CommandLine command_line = app::ParseCommandLine(argc, argv);
  if (command_line.help) {
    const std::string name = sys::NamePart(argc > 0 && argv[0] != nullptr ? argv[0] : "moldar");
    std::fputs(app::UsageText(name).c_str(), stdout);
    std::fputs(("\n" + cli::BatchUsageText()).c_str(), stdout);
    return 0;
  }
  if (command_line.version) {
    std::fputs(app::VersionText().c_str(), stdout);
    return 0;
  }

  std::string error;
  std::unique_ptr<term::NcursesTerminal> terminal = term::NcursesTerminal::Open(term::NcursesOptions{}, &error);
  if (!terminal) {
    std::fprintf(stderr, "moldar: cannot use the terminal: %s\n", error.empty() ? "unknown error" : error.c_str());
    return 1;
  }
  {
    app::UtilityApp application(*terminal, command_line);
    application.Run();
  }
  terminal.reset();  // the terminal as it was
  return 0;
}
