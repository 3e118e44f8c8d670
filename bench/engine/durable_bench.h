// Google Benchmark cases for durable writes: one record per call in the
// normal mode, and 100 inserts inside one transaction, on our engine and on
// SQLite (journal DELETE, synchronous FULL). Files go under `dir`.
#pragma once

#include <string>

namespace moldar::bench {

void RegisterSqliteDurableBenchmarks(const std::string& dir);
void RegisterEngineDurableBenchmarks(const std::string& dir);

}  // namespace moldar::bench
