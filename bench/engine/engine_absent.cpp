// Built instead of the engine's backend when this build has no engine
// library: the benchmark then measures the peers alone and says so.
#include "backend.h"
#include "durable_bench.h"

namespace moldar::bench {

std::unique_ptr<Backend> MakeEngineBackend(std::string* why) {
  *why = "the record_manager library is not part of this build";
  return nullptr;
}

void RegisterEngineDurableBenchmarks(const std::string&) {}

}  // namespace moldar::bench
