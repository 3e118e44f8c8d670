/*
 * Builds a reproducible set of customer records and writes them into a keyed record file.
 * MakeDemoFile drives the work: it declares the keys, creates the file, opens it and, for each n,
 * has MakeDemoCustomer derive a customer from n and EncodeDemoCustomer lay it out as fixed bytes
 * before the insert. No state passes from one customer to the next, so customer n does not depend
 * on the count. The field offsets in EncodeDemoCustomer and the key positions in MakeDemoFile
 * describe the same layout and have to change together.
 */
#include "demo/demo_file.h"

#include <algorithm>
#include <cstring>

#include "record/error_policy.h"
#include "record/file_layout.h"
#include "record/keyed_file.h"

namespace moldar::demo {
namespace {

using namespace moldar::record;

constexpr std::string_view kLastNames[] = {"Anderson", "Baker",  "Carter", "Dawson", "Ellis",   "Fischer", "Garcia",
                                           "Hansen",   "Ibsen",  "Jensen", "Keller", "Larsen",  "Miller",  "Nolan",
                                           "Olsen",    "Parker", "Quinn",  "Reed",   "Schmidt", "Turner",  "Underwood",
                                           "Vogel",    "Walker", "Young",  "Zimmer", "Brooks",  "Hughes",  "Morgan"};
constexpr std::string_view kFirstNames[] = {"Alice", "Ben",   "Clara", "David",  "Emma",  "Frank",  "Grace",  "Henry",
                                            "Irene", "Jack",  "Karen", "Liam",   "Maria", "Noah",   "Olga",   "Peter",
                                            "Rosa",  "Simon", "Tina",  "Victor", "Wendy", "Xavier", "Yvonne", "Zoe"};
constexpr std::string_view kStreets[] = {"Main Street", "Oak Avenue", "Mill Road",  "Church Lane", "High Street",
                                         "Park Road",   "Elm Street", "Lake Drive", "Hill Crest",  "River Walk"};
struct Place {
  std::string_view city;
  std::string_view zips[3];
};
constexpr Place kPlaces[] = {
    {"Springfield", {"62701", "62702", "62704"}}, {"Riverton", {"82501", "82502", "82503"}},
    {"Fairview", {"37062", "37063", "37064"}},    {"Georgetown", {"40324", "40325", "40326"}},
    {"Salem", {"97301", "97302", "97304"}},       {"Madison", {"53703", "53704", "53705"}},
    {"Clinton", {"52732", "52733", "52734"}},     {"Arlington", {"22201", "22202", "22203"}},
};

// A small fixed generator, so that the file is the same on every run.
uint32_t Mix(uint32_t x) {
  // Each xor-shift and each multiplication by an odd constant can be undone modulo 2^32, so two
  // different inputs never give the same result. The right shifts are needed because a
  // multiplication carries influence only towards the higher bits.
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The field is filled with spaces first, so a shorter text comes out padded, while a longer one is
// cut at the width. No terminating zero is written: "Ben" in 12 bytes is three letters and nine
// spaces.
void PutText(uint8_t* field, size_t width, std::string_view text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), std::min(width, text.size()));
}

// Packed decimal of 2n - 1 digits and a sign nibble (C positive, D negative).
void PutMoney(uint8_t* field, size_t n, int64_t cents) {
  const bool negative = cents < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  std::memset(field, 0, n);
  // The last byte pairs the lowest digit with the sign; the loop then fills the bytes before it
  // from right to left, two digits each. With n = 6, -250000 cents becomes 00 00 02 50 00 0D.
  // Digits beyond the 2n - 1 that fit are dropped.
  field[n - 1] = static_cast<uint8_t>(((v % 10) << 4) | (negative ? 0x0D : 0x0C));
  v /= 10;
  // Testing before the decrement lets the unsigned index run from n - 2 down to 0; a test for i >=
  // 0 would always hold.
  for (size_t i = n - 1; i-- > 0;) {
    const uint8_t lo = static_cast<uint8_t>(v % 10);
    v /= 10;
    const uint8_t hi = static_cast<uint8_t>(v % 10);
    v /= 10;
    field[i] = static_cast<uint8_t>((hi << 4) | lo);
  }
}

}  // namespace

DemoCustomer MakeDemoCustomer(int n) {
  const uint32_t r = Mix(static_cast<uint32_t>(n) * 2654435761U + 12345U);
  const uint32_t s = Mix(r ^ 0x9e3779b9U);
  DemoCustomer c;
  // Counting up instead of using the hash keeps the id distinct for each n, as the unique key 0
  // requires; 300 customers get 1001 to 1300.
  c.id = 1001 + n;
  c.last_name = kLastNames[r % std::size(kLastNames)];
  c.first_name = kFirstNames[(r >> 8) % std::size(kFirstNames)];
  c.street = std::to_string(1 + s % 240) + " " + std::string(kStreets[(s >> 8) % std::size(kStreets)]);
  // City and zip are taken from the same Place, so the zip is one listed for that city.
  const Place& place = kPlaces[(r >> 16) % std::size(kPlaces)];
  c.city = place.city;
  c.zip = place.zips[(s >> 16) % 3];
  // Adding 1000000 guarantees seven digits, so both substr calls stay in range. The first digit is
  // skipped: 1234567 gives 555-234-567, 11 characters for a 12-byte field.
  const unsigned phone = 1000000 + (s % 9000000);
  c.phone = "555-" + std::to_string(phone).substr(1, 3) + "-" + std::to_string(phone).substr(4, 3);
  c.birth_year = static_cast<uint16_t>(1935 + r % 70);
  c.birth_month = static_cast<uint8_t>(1 + (s >> 4) % 12);
  // Stopping at 28 keeps the day valid in February too.
  c.birth_day = static_cast<uint8_t>(1 + (r >> 4) % 28);
  c.balance_cents = static_cast<int64_t>(s % 2500000) - 250000;  // -2,500.00 to 22,499.99
  c.active = (r >> 24) % 5 != 0;
  return c;
}

std::array<uint8_t, kDemoRecordLength> EncodeDemoCustomer(const DemoCustomer& c) {
  // Indices are the 1-based record positions minus one: the city at rec[56] is key position 57 in
  // MakeDemoFile. The fields fill the 100 bytes without a gap, so resizing one moves those after
  // it.
  std::array<uint8_t, kDemoRecordLength> rec{};
  StoreU32(&rec[0], static_cast<uint32_t>(c.id));
  PutText(&rec[4], 16, c.last_name);
  PutText(&rec[20], 12, c.first_name);
  PutText(&rec[32], 24, c.street);
  PutText(&rec[56], 16, c.city);
  PutText(&rec[72], 5, c.zip);
  PutText(&rec[77], 12, c.phone);
  rec[89] = c.birth_day;
  rec[90] = c.birth_month;
  StoreU16(&rec[91], c.birth_year);
  PutMoney(&rec[93], 6, c.balance_cents);
  rec[99] = c.active ? 'Y' : 'N';
  return rec;
}

int16_t MakeDemoFile(std::string_view path, int count, bool overwrite, std::string* what) {
  ErrorPolicy policy(nullptr);
  KeyedFile file(path, &policy);
  // Reads the status at the moment it is called, so it must run before another call on the file
  // object replaces that status.
  auto failed = [&](std::string_view step) {
    if (what != nullptr) *what = std::string(step);
    return file.Status();
  };
  if (file.Status() != 0) return failed("Create file");  // a name that cannot be sent

  constexpr uint16_t kExt = RM_KEY_EXTENDED_TYPE;
  constexpr uint16_t kDupMod = RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | kExt;
  file.AddKeySegment(1, 4, kExt, RM_TYPE_INTEGER, 0);
  file.AddKeySegment(5, 16, kDupMod, RM_TYPE_STRING, 0);
  // The segmented flag joins the city to the zip segment added next, so these six segments make
  // five keys. The two calls must stay adjacent and in this order.
  file.AddKeySegment(57, 16, kDupMod | RM_KEY_SEGMENTED, RM_TYPE_STRING, 0);
  file.AddKeySegment(73, 5, kDupMod, RM_TYPE_STRING, 0);
  file.AddKeySegment(90, 4, kDupMod | RM_KEY_DESCENDING, RM_TYPE_DATE, 0);
  file.AddKeySegment(94, 6, kDupMod, RM_TYPE_MONEY, 0);
  file.Create(0, kDemoRecordLength, kDemoPageSize, 0, overwrite ? 0 : -1);
  if (file.Status() != 0) return failed("Create file");

  file.Init(path, &policy);
  file.Open(RM_MODE_ACCELERATED, "");
  if (file.Status() != 0) return failed("Open file");
  for (int n = 0; n < count; ++n) {
    const auto rec = EncodeDemoCustomer(MakeDemoCustomer(n));
    std::memcpy(file.DataBuffer(), rec.data(), rec.size());
    file.SetRecordLength(kDemoRecordLength);
    file.Insert();
    if (file.Status() != 0) {
      // The status is saved first because Close sets it anew, and failed() would then report the
      // result of the close. Records inserted before the failure are not removed here.
      const int16_t status = file.Status();
      file.Close();
      if (what != nullptr) *what = "Insert new record";
      return status;
    }
  }
  file.Close();
  if (file.Status() != 0) return failed("Close file");
  return 0;
}

}  // namespace moldar::demo
