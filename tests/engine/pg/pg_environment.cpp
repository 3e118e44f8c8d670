// The test cluster is started before the first test of the process and
// stopped after the last.
#include <gtest/gtest.h>

#include "pg_cluster.h"

namespace moldar::engine::testing {
namespace {

class PgEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { PgCluster::Get().Start(); }
  void TearDown() override { PgCluster::Get().Stop(); }
};

[[maybe_unused]] ::testing::Environment* const kPgEnvironment = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

}  // namespace
}  // namespace moldar::engine::testing
