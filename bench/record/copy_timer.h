// Times copying a file with the system's cp, the yardstick for Save.
#pragma once

#include <string>

namespace moldar::bench {

// Runs /bin/cp `source` `target` (spawned directly, no shell) `runs`
// times, removing `target` before each run, and gives the shortest wall
// time in *best_seconds, and in *best_synced_seconds the shortest time of
// cp followed by an fsync of the copy (Save syncs its output before it
// returns; cp does not). False with *error when cp cannot be started or
// does not succeed.
bool TimeCopy(const std::string& source, const std::string& target, int runs, double* best_seconds,
              double* best_synced_seconds, std::string* error);

}  // namespace moldar::bench
