/*
 * Tells server file names by their case-sensitive "pg:" prefix.
 */
#include "engine/server_files.h"

namespace moldar::engine {

bool IsServerFileName(const std::string& name) { return name.size() > 3 && name.compare(0, 3, "pg:") == 0; }

}  // namespace moldar::engine
