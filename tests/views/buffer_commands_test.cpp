// Commands 141 and 142 on a real file: the windows over the file object's
// data and key buffers, their titles and lengths, and edits that reach the
// file through Update.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "record/keyed_file.h"
#include "record_manager.h"
#include "support/view_harness.h"
#include "test_files.h"
#include "views/broadcasts.h"
#include "views/buffer_pane.h"
#include "views/buffer_window.h"
#include "views/buffer_window_commands.h"

namespace moldar::views {
namespace {

using namespace moldar::ui;
using testing::UiHarness;
using testing::WatchingPolicy;

// Each test gets its own numbered file, opened by file_, and a headless application. file_ is
// declared after policy_, to which it is given a pointer, so it is destroyed first.
class BufferCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The extra directory, with a dot in its name, shows that window titles use only the file's
    // own name.
    path_ = testing::ScratchDirectory() + "/sub.dir/numbers.dat";
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    // Records 1 to 5: the tests rely on "00000001" being first on key 0 and on "00000004"
    // existing.
    testing::CreateNumberedFile(path_, 5);
    file_.Init(path_, &policy_);
    file_.Open(RM_MODE_NORMAL, "");
    ASSERT_EQ(file_.Status(), 0);
  }

  std::string path_;
  UiHarness ui_;
  WatchingPolicy policy_;
  record::KeyedFile file_;
};

TEST_F(BufferCommandsTest, DataBufferWindowCoversTheWholeDataBuffer) {
  file_.GetRecord(RM_OP_GET_FIRST, 0);
  BufferWindow* w = OpenDataBufferWindow(ui_.App(), file_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title(), "Data Buffer: numbers.dat");
  EXPECT_EQ(w->HexPane()->Buffer(), file_.DataBuffer());
  EXPECT_EQ(w->HexPane()->Length(), file_.DataBufferSize());
  EXPECT_EQ(w->DataLengthReference(), file_.DataLengthPointer());
  EXPECT_EQ(ui_.Cells(*w->AsciiPane(), 0, 0, 8), "00000001");

  // Typing past the data length extends it.
  file_.SetDataLength(3);
  // Column 9 of the first row is byte offset 9. Storing there raises the data length from 3 to 10,
  // the offset plus one.
  ui_.Click(w->AsciiPane()->MakeGlobal({9, 0}));
  ui_.Type('#');
  EXPECT_EQ(file_.DataLength(), 10);
  EXPECT_EQ(file_.DataBuffer()[9], '#');
}

TEST_F(BufferCommandsTest, AnEditStoredByUpdateIsInTheFile) {
  file_.GetRecord(RM_OP_GET_FIRST, 0);
  BufferWindow* w = OpenDataBufferWindow(ui_.App(), file_);
  // Tab moves from the hex pane to the ASCII pane, where typed characters are stored as they are.
  ui_.Key(kKeyTab);
  // Eight digits and a four-byte integer come before the text, so it starts at offset 12.
  for (int i = 0; i < 12; ++i) ui_.Key(kKeyRight);  // to "Record 1"
  for (char c : std::string("Changed!")) ui_.Type(c);
  // Update must write the full fixed length of 40 bytes.
  file_.SetRecordLength(testing::kNumberedRecordLength);
  file_.Update();
  ASSERT_EQ(file_.Status(), 0);

  // Clearing the buffer and reading another record first proves that the text comes back from the
  // file, not from what was typed.
  std::memset(file_.DataBuffer(), 0, file_.DataBufferSize());
  file_.GetRecord(RM_OP_GET_LAST, 0);
  file_.GetRecord(RM_OP_GET_FIRST, 0);
  ASSERT_EQ(file_.Status(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.DataBuffer()) + 12, 8), "Changed!");
  // The buffer changed without the window's doing, so the broadcast must come before its cells are
  // read.
  ui_.Broadcast(cmBuffersChanged);
  EXPECT_EQ(ui_.Cells(*w->AsciiPane(), 0, 12, 8), "Changed!");
}

TEST_F(BufferCommandsTest, KeyBufferWindowCoversTheLongestKey) {
  BufferWindow* w = OpenKeyBufferWindow(ui_.App(), file_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title(), "Key Buffer: numbers.dat");
  EXPECT_EQ(w->HexPane()->Buffer(), file_.KeyBuffer());
  EXPECT_EQ(w->HexPane()->Length(), file_.LongestKey());
  // The keys are 8 and 4 bytes long, so the longest is 8.
  EXPECT_EQ(file_.LongestKey(), 8);
  EXPECT_EQ(w->DataLengthReference(), nullptr);

  // The key typed into the key buffer window finds its record.
  const uint16_t data_length = file_.DataLength();
  ui_.Key(kKeyTab);
  for (char c : std::string("00000004")) ui_.Type(c);
  // This window has no data length to extend, so eight typed characters must leave it alone.
  EXPECT_EQ(file_.DataLength(), data_length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.KeyBuffer()), 8), "00000004");
  // Key 0 is looked up with the bytes just typed, which gives record 4 and its text at offset 12.
  file_.GetRecord(RM_OP_GET_EQUAL, 0);
  ASSERT_EQ(file_.Status(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.DataBuffer()) + 12, 8), "Record 4");
  // Typing past the key's end changes nothing.
  ui_.Type('9');
  // The eight digits filled the buffer, so a ninth character has no place to go.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.KeyBuffer()), 8), "00000004");
}

}  // namespace
}  // namespace moldar::views
