// The batch commands: `moldar WORD ...` runs one job without a screen.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace moldar::cli {

// Exit codes.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDamage = 3;

// True when `word` names a batch command.
bool IsBatchCommand(std::string_view word);

// Runs the command args[0] with the rest of `args`; returns the exit code.
int RunBatch(std::span<const std::string> args);

// The part of --help that lists the commands.
std::string BatchUsageText();

}  // namespace moldar::cli
