// The interrupt number the engine answers at, and Unload.
#include "record/record_manager_call.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "record/keyed_file.h"
#include "record_manager.h"
#include "test_support.h"

namespace moldar::record {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Creates a one-key file through the given interrupt number; the status.
int16_t CreateThrough(uint8_t interrupt, const std::string& path) {
  // The number is swapped only around the create and put back before the return; a value left
  // behind would redirect the calls of tests that run later in this process. The status is kept in
  // the KeyedFile, so it can still be read after the swap back.
  const uint8_t saved = InterruptNumber;
  InterruptNumber = interrupt;
  KeyedFile f(path, nullptr);
  f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER, 0);
  f.Create(0, 10, 512, 0, 0);
  InterruptNumber = saved;
  return f.Status();
}

TEST(ParseInterruptNumber, DecimalAndHexForms) {
  struct Case {
    const char* text;
    // An int rather than a uint8_t, so that -1 fits beside the accepted range 0 to 255; 256 and
    // $100 are the first values past it.
    int value;  // -1: refused
  } cases[] = {{"123", 123},  {"0", 0},    {"255", 255}, {"$7B", 0x7B}, {"$7b", 0x7B},      {"0x60", 0x60},
               {"0XfF", 255}, {"256", -1}, {"$100", -1}, {"", -1},      {"$", -1},          {"0x", -1},
               {"-1", -1},    {"12a", -1}, {" 12", -1},  {"$G", -1},    {"99999999999", -1}};
  for (const Case& c : cases) {
    const auto v = ParseInterruptNumber(c.text);
    if (c.value < 0) {
      EXPECT_FALSE(v.has_value()) << c.text;
    } else {
      // Ends the test on failure, because reading *v from an empty optional is undefined.
      ASSERT_TRUE(v.has_value()) << c.text;
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
}

TEST(CallRecordManager, DefaultNumberReachesTheEngine) {
  // With the variable set the engine may sit at another number, and the checks for 0x7B would not
  // apply.
  if (std::getenv("MOLDAR_ENGINE_INT") != nullptr) GTEST_SKIP() << "MOLDAR_ENGINE_INT is set";
  EXPECT_EQ(InterruptNumber, 0x7B);
  EXPECT_EQ(EngineInterruptNumber(), 0x7B);
  const std::string path = testing::ScratchDirectory() + "/default.dat";
  EXPECT_EQ(CreateThrough(0x7B, path), 0);
  EXPECT_TRUE(Exists(path));
}

TEST(CallRecordManager, OtherNumberAnswersTwentyWithoutACall) {
  const std::string dir = testing::ScratchDirectory();
  // Flipping the lowest bit always gives a different number that still fits a byte: 0x7B becomes
  // 0x7A.
  const uint8_t other = static_cast<uint8_t>(EngineInterruptNumber() ^ 1);
  EXPECT_EQ(CreateThrough(other, dir + "/other.dat"), 20);
  EXPECT_FALSE(Exists(dir + "/other.dat"));

  InterruptNumber = other;
  uint8_t data[16] = {};
  uint8_t position[128] = {};
  uint8_t key[4] = {};
  // A marker that a refused call must leave alone. It exceeds the 16 bytes of data, so the real
  // size is set before the call that reaches the engine.
  uint16_t length = 1234;
  EXPECT_EQ(CallRecordManager(RM_OP_VERSION, position, data, &length, key, sizeof key, 0), 20);
  // The number outlives this test, and the last call below has to reach the engine.
  InterruptNumber = EngineInterruptNumber();
  EXPECT_EQ(length, 1234);  // left as it was
  length = sizeof data;
  EXPECT_EQ(CallRecordManager(RM_OP_VERSION, position, data, &length, key, sizeof key, 0), 0);
}

// Runs in a child started with MOLDAR_ENGINE_INT set.
TEST(CallRecordManagerChild, EngineInstalledAtTheEnvironmentsNumber) {
  // A plain run is not given EXPECTED_INT, and a std::string must not be built from the null that
  // getenv then returns.
  if (!testing::InChild()) GTEST_SKIP() << "runs as a child of EngineIntEnvironment";
  const std::string expected = std::getenv("EXPECTED_INT");
  EXPECT_EQ(std::to_string(EngineInterruptNumber()), expected);
  const std::string dir = testing::ScratchDirectory();
  InterruptNumber = EngineInterruptNumber();
  // The cases "junk" and "300" leave the engine at 0x7B and expect 0 here; 96, 97 and 98 expect
  // 20.
  EXPECT_EQ(CreateThrough(0x7B, dir + "/default.dat"), EngineInterruptNumber() == 0x7B ? 0 : 20);
  EXPECT_EQ(CreateThrough(EngineInterruptNumber(), dir + "/installed.dat"), 0);
  EXPECT_TRUE(Exists(dir + "/installed.dat"));
}

TEST(CallRecordManager, EngineIntEnvironment) {
  if (testing::InChild()) GTEST_SKIP();
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {{"96", "96"}, {"$61", "97"}, {"0x62", "98"}, {"junk", "123"}, {"300", "123"}};
  for (const Case& c : cases) {
    // The filter must spell the child test's suite and name exactly. As a worked case, $61 is 6 *
    // 16 + 1 = 97, while 300 does not fit a byte and leaves the default 123.
    EXPECT_EQ(
        testing::RunChild("CallRecordManagerChild.EngineInstalledAtTheEnvironmentsNumber",
                          {std::string("MOLDAR_ENGINE_INT=") + c.value, std::string("EXPECTED_INT=") + c.expected}),
        0)
        << c.value;
  }
}

// Needs a process of its own: after the unload every call gets 20, which would fail other tests
// sharing the process. The wrong number is tried first, while there is still an engine to leave
// running.
TEST(CallRecordManagerChild, UnloadStopsEveryLaterCall) {
  if (!testing::InChild()) GTEST_SKIP() << "runs as a child of AfterUnload";
  const std::string dir = testing::ScratchDirectory();
  KeyedFile f(dir + "/u.dat", nullptr);
  f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER, 0);
  f.Create(0, 10, 512, 0, 0);
  ASSERT_EQ(f.Status(), 0);
  // Opened before the stop, so that the 20 from GetRecord below cannot come from a file that was
  // never opened.
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
  InterruptNumber = static_cast<uint8_t>(EngineInterruptNumber() ^ 1);
  f.StopRecordManager();  // through the wrong number: nothing stops
  EXPECT_EQ(f.Status(), 20);
  EXPECT_FALSE(EngineUnloaded());
  InterruptNumber = EngineInterruptNumber();
  f.StopRecordManager();
  ASSERT_EQ(f.Status(), 0);
  EXPECT_TRUE(EngineUnloaded());
  f.GetVersion();
  EXPECT_EQ(f.Status(), 20);
  f.GetRecord(RM_OP_GET_FIRST, 0);
  EXPECT_EQ(f.Status(), 20);
  f.StopRecordManager();
  EXPECT_EQ(f.Status(), 20);
  // A new KeyedFile is refused too, so the refusal does not depend on the state of f.
  EXPECT_EQ(CreateThrough(EngineInterruptNumber(), dir + "/late.dat"), 20);
  EXPECT_FALSE(Exists(dir + "/late.dat"));
}

TEST(CallRecordManager, AfterUnload) {
  if (testing::InChild()) GTEST_SKIP();
  EXPECT_EQ(testing::RunChild("CallRecordManagerChild.UnloadStopsEveryLaterCall", {}), 0);
}

}  // namespace
}  // namespace moldar::record
