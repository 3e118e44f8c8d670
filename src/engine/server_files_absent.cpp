// A build without the server storage: "pg:" names are refused (status 11).
#include "engine/server_files.h"

namespace moldar::engine {

std::unique_ptr<ServerFiles> MakeServerFiles() { return nullptr; }

}  // namespace moldar::engine
