/*
 * Checks that TitleNamePart cuts at forward slashes only and counts characters, not bytes, towards
 * its limit of 64.
 */
#include "views/name_part.h"

#include <gtest/gtest.h>

namespace moldar::views {
namespace {

TEST(TitleNamePart, TextAfterTheLastSlashAtMost64Characters) {
  struct Case {
    std::string in, out;
  };
  const std::string long70(70, 'n');
  // The limit falls after the first umlaut, so 65 bytes remain; cutting at 64 bytes would split
  // that character.
  const std::string umlauts = std::string(63, 'a') + "\xC3\xA4\xC3\xB6";  // 65 characters, 67 bytes
  for (const Case& c : {Case{"/home/u/data/CUST.DAT", "CUST.DAT"}, Case{"cust.dat", "cust.dat"}, Case{"dir/", ""},
                        Case{"", ""}, Case{"a\\b:c", "a\\b:c"}, Case{"/x/" + long70, std::string(64, 'n')},
                        Case{"/x/" + umlauts, std::string(63, 'a') + "\xC3\xA4"}}) {
    EXPECT_EQ(TitleNamePart(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace moldar::views
