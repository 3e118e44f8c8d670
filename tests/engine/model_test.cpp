// The model-based random test on local files (model_run.h).
#include "model_run.h"

namespace moldar::engine::testing {
namespace {

// Runs ModelRun once for each listed kind of local file, varying page size, record format and open
// mode.
class EngineModel : public ::testing::TestWithParam<Config> {};

TEST_P(EngineModel, RandomOperationsMatchTheModel) {
  // The seed is fixed per configuration, 12345 + 1024 + 0 = 13369 for fixed1024, so a failing step
  // comes back on the next run.
  ModelRun run(GetParam(), 12345 + GetParam().page_size + GetParam().file_flags);
  run.Run();
}

INSTANTIATE_TEST_SUITE_P(
    Files, EngineModel,
    ::testing::Values(
        Config{"fixed1024", 1024, 0, RM_MODE_ACCELERATED, 30000},
        Config{"variable512", 512, RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION, RM_MODE_ACCELERATED, 30000},
        Config{"compressed4096", 4096, RM_FILE_VARIABLE_LENGTH | RM_FILE_COMPRESSION | RM_FILE_BLANK_TRUNCATION,
               RM_MODE_ACCELERATED, 30000},
        Config{"durable2048", 2048, RM_FILE_VARIABLE_LENGTH, RM_MODE_NORMAL, 10000}),
    [](const ::testing::TestParamInfo<Config>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace moldar::engine::testing
