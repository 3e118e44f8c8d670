// Who may open, read and write a file with an owner, in each access mode,
// and the statuses of Set Owner and Clear Owner.
#include <gtest/gtest.h>

#include <memory>

#include "owner_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr char kOwner[] = "Kq7#mZ2p";

struct AccessCase {
  int16_t access;
  const char* given;  // owner name at open ("" = none)
  int16_t open, read, write;
};

// Without the right owner: 51, except that modes 1 and 3 admit an open
// that gives no owner at all, for reading.
const AccessCase kAccessCases[] = {
    {0, kOwner, 0, 0, 0},      {0, "wrong", 51, 0, 0}, {0, "", 51, 0, 0},      {1, kOwner, 0, 0, 0},
    {1, "wrong", 51, 0, 0},    {1, "", 0, 0, 46},      {2, kOwner, 0, 0, 0},   {2, "wrong", 51, 0, 0},
    {2, "", 51, 0, 0},         {3, kOwner, 0, 0, 0},   {3, "wrong", 51, 0, 0}, {3, "", 0, 0, 46},
    {0, "Kq7#mZ2", 51, 0, 0},  // a prefix of the name is another name
    {2, "Kq7#mZ2P", 51, 0, 0},
};

TEST(OwnerAccess, OpenReadAndWritePerAccessMode) {
  TempDir dir;
  for (const AccessCase& c : kAccessCases) {
    SCOPED_TRACE(::testing::Message() << "access " << c.access << " owner '" << c.given << "'");
    const std::string path = dir.File("mode" + std::to_string(c.access) + ".dat");
    std::filesystem::remove(path);
    MakeMarkedFile(path, 20);
    {
      OwnerClient setter;
      ASSERT_EQ(setter.Open(path), 0);
      ASSERT_EQ(setter.SetOwner(kOwner, c.access), 0);
    }
    OwnerClient f;
    ASSERT_EQ(f.Open(path, c.given), c.open);
    if (c.open != 0) continue;
    EXPECT_EQ(f.Walk(0).size(), 20u);
    ASSERT_EQ(f.Get(RM_OP_GET_EQUAL, 0, {5, 0, 0, 0}), 0);
    EXPECT_EQ(IdOf(f.got), 5);
    EXPECT_EQ(f.Insert(MarkedRecord(100, "new")), c.write);
    std::vector<uint8_t> changed = MarkedRecord(5, "changed");
    ASSERT_EQ(f.Get(RM_OP_GET_EQUAL, 0, {5, 0, 0, 0}), 0);
    EXPECT_EQ(f.Update(changed), c.write);
    ASSERT_EQ(f.Get(RM_OP_GET_EQUAL, 0, {6, 0, 0, 0}), 0);
    EXPECT_EQ(f.Delete(), c.write);
    // Set Owner, Clear Owner and the index operations are writes too.
    EXPECT_EQ(f.SetOwner("other", 0), c.write == 0 ? int16_t{RM_STATUS_OWNER_ALREADY_SET} : c.write);
    EXPECT_EQ(f.AddIndex(SegmentSpecs({{24, 8, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}})), c.write);
  }
}

TEST(OwnerAccess, ReadOnlyOpenWithTheOwnerStaysReadOnly) {
  TempDir dir;
  const std::string path = dir.File("ro.dat");
  MakeMarkedFile(path, 5);
  {
    OwnerClient c;
    ASSERT_EQ(c.Open(path), 0);
    ASSERT_EQ(c.SetOwner(kOwner, 2), 0);
  }
  OwnerClient c;
  ASSERT_EQ(c.Open(path, kOwner, RM_MODE_READ_ONLY), 0);
  EXPECT_EQ(c.Walk(0).size(), 5u);
  EXPECT_EQ(c.Insert(MarkedRecord(9, "x")), RM_STATUS_ACCESS_DENIED);
  EXPECT_EQ(c.ClearOwner(), RM_STATUS_ACCESS_DENIED);
}

TEST(OwnerAccess, SetOwnerStatuses) {
  TempDir dir;
  const std::string path = dir.File("set.dat");
  MakeMarkedFile(path, 3);
  {
    OwnerClient ro;
    ASSERT_EQ(ro.Open(path, "", RM_MODE_READ_ONLY), 0);
    EXPECT_EQ(ro.SetOwner(kOwner, 0), RM_STATUS_ACCESS_DENIED);
  }
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(c.SetOwner(kOwner, 4), RM_STATUS_INVALID_OPERATION);
  EXPECT_EQ(c.SetOwner(kOwner, -1), RM_STATUS_INVALID_OPERATION);
  EXPECT_EQ(c.SetOwner("", 0), RM_STATUS_INVALID_OWNER);
  EXPECT_EQ(c.SetOwner("NineChars", 0), RM_STATUS_INVALID_OWNER);
  // Not inside a transaction: an abort could not take it back.
  ASSERT_EQ(RecordManagerCall(RM_OP_BEGIN_TRANSACTION, c.block, nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(c.SetOwner(kOwner, 0), RM_STATUS_OPERATION_NOT_ALLOWED);
  EXPECT_EQ(c.ClearOwner(), RM_STATUS_OPERATION_NOT_ALLOWED);
  ASSERT_EQ(RecordManagerCall(RM_OP_ABORT_TRANSACTION, c.block, nullptr, nullptr, nullptr, 0, 0), 0);
  // Nothing above set an owner.
  EXPECT_EQ(c.ClearOwner(), 0);
  ASSERT_EQ(c.SetOwner(kOwner, 1), 0);
  EXPECT_EQ(c.SetOwner(kOwner, 1), RM_STATUS_OWNER_ALREADY_SET);
  EXPECT_EQ(c.SetOwner("else", 3), RM_STATUS_OWNER_ALREADY_SET);
  ASSERT_EQ(c.Close(), 0);
  OwnerClient again;
  EXPECT_EQ(again.Open(path, "else"), RM_STATUS_INVALID_OWNER);
  // A refused open leaves nothing behind beside the file.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"set.dat"});
  ASSERT_EQ(again.Open(path, kOwner), 0);
}

TEST(OwnerAccess, ClearOwnerNeedsTheOwner) {
  TempDir dir;
  const std::string path = dir.File("clear.dat");
  MakeMarkedFile(path, 3);
  OwnerClient early;  // opened before the file had an owner
  ASSERT_EQ(early.Open(path), 0);
  {
    OwnerClient setter;
    ASSERT_EQ(setter.Open(path), 0);
    ASSERT_EQ(setter.SetOwner(kOwner, 1), 0);
  }
  EXPECT_EQ(early.ClearOwner(), RM_STATUS_INVALID_OWNER);
  {
    OwnerClient reader;  // admitted without the owner: reading only
    ASSERT_EQ(reader.Open(path), 0);
    EXPECT_EQ(reader.ClearOwner(), RM_STATUS_ACCESS_DENIED);
  }
  OwnerClient owner;
  ASSERT_EQ(owner.Open(path, kOwner), 0);
  EXPECT_EQ(owner.ClearOwner(), 0);
  EXPECT_EQ(owner.ClearOwner(), 0);  // nothing left to clear
  ASSERT_EQ(owner.Close(), 0);
  ASSERT_EQ(early.Close(), 0);
  OwnerClient anyone;
  ASSERT_EQ(anyone.Open(path), 0);
  EXPECT_EQ(anyone.Insert(MarkedRecord(50, "free")), 0);
}

TEST(OwnerAccess, SetOwnerThenClearOwnerRoundTrip) {
  TempDir dir;
  for (int16_t access = 0; access <= 3; ++access) {
    SCOPED_TRACE(access);
    const std::string path = dir.File("trip" + std::to_string(access) + ".dat");
    MakeMarkedFile(path, 40);
    {
      OwnerClient c;
      ASSERT_EQ(c.Open(path), 0);
      ASSERT_EQ(c.SetOwner(kOwner, access), 0);
      // The handle that set the owner keeps writing and may clear it.
      ASSERT_EQ(c.Insert(MarkedRecord(40, "after")), 0);
    }
    {
      OwnerClient c;
      ASSERT_EQ(c.Open(path, kOwner), 0);
      EXPECT_EQ(c.Walk(0).size(), 41u);
      ASSERT_EQ(c.ClearOwner(), 0);
      ASSERT_EQ(c.Insert(MarkedRecord(41, "cleared")), 0);
    }
    OwnerClient c;
    ASSERT_EQ(c.Open(path), 0);  // no owner needed any more
    std::vector<int32_t> ids = c.Walk(0);
    ASSERT_EQ(ids.size(), 42u);
    for (int32_t i = 0; i < 42; ++i) EXPECT_EQ(ids[i], i);
    ASSERT_EQ(c.Close(), 0);
    EXPECT_TRUE(Contains(RawBytes(path), kMarker));  // records are in the clear again
  }
}

// The owner name is taken from the data buffer with the length given and
// no further; a zero byte ends it early.
TEST(OwnerAccess, OwnerNameIsReadWithinItsLength) {
  TempDir dir;
  const std::string path = dir.File("len.dat");
  MakeMarkedFile(path, 2);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  // A buffer exactly as long as the name (the sanitizers catch a read past it).
  const std::string name = "Ab";
  auto exact = std::make_unique<uint8_t[]>(name.size());
  std::memcpy(exact.get(), name.data(), name.size());
  uint16_t len = static_cast<uint16_t>(name.size());
  ASSERT_EQ(RecordManagerCall(RM_OP_SET_OWNER, c.block, exact.get(), &len, nullptr, 0, 0), 0);
  ASSERT_EQ(c.Close(), 0);
  struct Try {
    std::vector<uint8_t> bytes;
    uint16_t length;
    int16_t status;
  };
  const Try tries[] = {
      {{'A', 'b', 'x', 'y'}, 2, 0},                                       // what lies past the length does not count
      {{'A', 'b', 0, 'y'}, 4, 0},                                         // a zero byte ends the name
      {{'A', 'b', 'x'}, 3, 51},     {{'A'}, 1, 51}, {{'a', 'b'}, 2, 51},  // names are compared as bytes
      {{0, 'A', 'b'}, 3, 51},                                             // no owner given: mode 0 refuses
  };
  for (const Try& t : tries) {
    std::vector<uint8_t> key(path.begin(), path.end());
    key.push_back(0);
    auto data = std::make_unique<uint8_t[]>(t.bytes.size());
    std::memcpy(data.get(), t.bytes.data(), t.bytes.size());
    uint16_t n = t.length;
    uint8_t block[128] = {};
    EXPECT_EQ(RecordManagerCall(RM_OP_OPEN, block, data.get(), &n, key.data(), static_cast<uint8_t>(key.size()), 0),
              t.status)
        << "length " << t.length;
    if (t.status == 0) {
      uint16_t z = 0;
      RecordManagerCall(RM_OP_CLOSE, block, nullptr, &z, nullptr, 0, 0);
    }
  }
}

}  // namespace
}  // namespace moldar::engine::testing
