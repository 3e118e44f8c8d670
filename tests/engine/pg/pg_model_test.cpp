// The engine's model-based random test and key-ordering table on pg:
// files, with the same expectations as on local files.
#include "engine/owner_key.h"
#include "model_run.h"
#include "ordering_cases.h"
#include "pg_cluster.h"

namespace moldar::engine::testing {
namespace {

class ServerModel : public ::testing::TestWithParam<Config> {};

TEST_P(ServerModel, RandomOperationsMatchTheModel) {
  MOLDAR_NEED_PG();
  // The seed is fixed for each row, so a failing run can be repeated: page size 1024 without flags
  // gives 13369. The plain and the encrypted row of that shape share this seed.
  ModelRun run(GetParam(), 12345 + GetParam().page_size + GetParam().file_flags);
  run.Run();
}

// The last two rows add an owner mode to a page size and flags already used above. The name
// becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ServerModel,
    ::testing::Values(
        Config{"fixed1024", 1024, 0, RM_MODE_ACCELERATED, 30000, true},
        Config{"variable512", 512, RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION, RM_MODE_NORMAL, 30000, true},
        Config{"compressed4096", 4096, RM_FILE_VARIABLE_LENGTH | RM_FILE_COMPRESSION | RM_FILE_BLANK_TRUNCATION,
               RM_MODE_NORMAL, 30000, true},
        Config{"encrypted1024", 1024, 0, RM_MODE_NORMAL, 20000, true, kOwnerRequiredEncrypt},
        Config{"encryptedvariable", 512, RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION, RM_MODE_NORMAL, 20000,
               true, kOwnerReadOnlyEncrypt}),
    [](const ::testing::TestParamInfo<Config>& row) { return std::string(row.param.name); });

class ServerOrdering : public ::testing::TestWithParam<Row> {};

TEST_P(ServerOrdering, KeyPathFollowsTheValues) {
  MOLDAR_NEED_PG();
  // Each row works on a file of its own, named after it.
  CheckOrdering(GetParam(), std::string("pg:order ") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, ServerOrdering, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace moldar::engine::testing
