// The demo customer file: a few hundred records with keys of several
// types, so that a newcomer has something to walk.
//
// Record layout, 100 bytes (positions 1-based):
//   1  customer id     Integer, 4 bytes       key 0, unique
//   5  last name       String, 16 bytes       key 1, duplicates
//  21  first name      String, 12 bytes
//  33  street          String, 24 bytes
//  57  city            String, 16 bytes       key 2, segment 1, duplicates
//  73  zip             String, 5 bytes        key 2, segment 2
//  78  phone           String, 12 bytes
//  90  date of birth   Date, 4 bytes          key 3, descending, duplicates
//  94  balance         Money, 6 bytes         key 4, duplicates
// 100  active          'Y' or 'N'
// Text fields are ASCII padded with spaces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace moldar::demo {

inline constexpr uint16_t kDemoRecordLength = 100;
inline constexpr uint16_t kDemoPageSize = 1024;
inline constexpr int kDemoRecordCount = 300;

struct DemoCustomer {
  int32_t id = 0;
  std::string last_name;
  std::string first_name;
  std::string street;
  std::string city;
  std::string zip;
  std::string phone;
  uint8_t birth_day = 1;
  uint8_t birth_month = 1;
  uint16_t birth_year = 1970;
  int64_t balance_cents = 0;
  bool active = true;
};

// The n-th customer (0-based) of the demo file; the same on every run.
DemoCustomer MakeDemoCustomer(int n);

// The customer's 100-byte record.
std::array<uint8_t, kDemoRecordLength> EncodeDemoCustomer(const DemoCustomer& c);

// Creates `path` with the demo definition and `count` customers.
// `overwrite` replaces an existing file; otherwise one that exists is left
// alone and the result is status 59. Returns 0 or the first failing
// status; on failure `*what` names the step.
int16_t MakeDemoFile(std::string_view path, int count, bool overwrite, std::string* what);

}  // namespace moldar::demo
