// Key ordering of every key type on local files (ordering_cases.h).
#include "ordering_cases.h"

namespace moldar::engine::testing {
namespace {

class Ordering : public ::testing::TestWithParam<Row> {};

TEST_P(Ordering, KeyPathFollowsTheValues) {
  TempDir dir;
  CheckOrdering(GetParam(), dir.File("order.dat"));
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, Ordering, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace moldar::engine::testing
