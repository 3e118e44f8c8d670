// The Set Owner dialog: its record, the masked owner line, the command.
#include "app/set_owner_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/app_commands.h"
#include "app/record_commands.h"
#include "app_test_support.h"
#include "platform/term/pc_keys.h"
#include "platform/ui/radio_buttons.h"

namespace moldar::app {
namespace {

using testing::AppHarness;

TEST(SetOwnerDialogTest, RecordLayoutAndMaskedLine) {
  AppHarness h;
  h.Start();
  auto dialog = std::make_unique<SetOwnerDialog>();
  EXPECT_EQ(dialog->DataSize(), SetOwnerData{}.bytes.size());
  EXPECT_EQ(dialog->OwnerLine()->MaxLen(), 8);
  EXPECT_TRUE(dialog->OwnerLine()->masked);
  EXPECT_TRUE(dialog->OwnerLine()->GetState(ui::StateFlag::kSelected));
  EXPECT_EQ(dialog->AccessModes()->Count(), 4);

  SetOwnerData data;
  data.SetAccessMode(2);
  std::memcpy(data.bytes.data(), "abc", 3);
  dialog->SetData(data.bytes.data());
  SetOwnerData back;
  dialog->GetData(back.bytes.data());
  EXPECT_EQ(back.Owner(), "abc");
  EXPECT_EQ(back.AccessMode(), 2);
  back.Wipe();
  for (uint8_t b : back.bytes) EXPECT_EQ(b, 0);
}

TEST(SetOwnerDialogTest, OwnerNameIsNeverShown) {
  AppHarness h;
  const std::string path = testing::MakeTestFile(h.Directory(), "owned.dat", 1, 1);
  UtilityApp& app = h.Start({path});
  ASSERT_TRUE(app.File.IsOpen());
  h.Terminal().PushText("Secret1");
  h.Terminal().PushKey(term::kKeyEnter);
  h.Command(cmSetOwner);
  EXPECT_TRUE(h.Terminal().Showed("*******"));
  EXPECT_FALSE(h.Terminal().Showed("Secret1"));
  EXPECT_TRUE(h.Terminal().Showed("The owner has been set."));

  // Opening without the owner is now refused.
  h.Command(cmCloseFile);
  h.Terminal().ClearShown();
  OpenNamedFile(app, path, 0, "");
  EXPECT_FALSE(app.File.IsOpen());
  OpenNamedFile(app, path, 0, "Secret1");
  EXPECT_TRUE(app.File.IsOpen());
  for (const std::string& screen : h.Terminal().Shown()) EXPECT_EQ(screen.find("Secret1"), std::string::npos);
}

TEST(SetOwnerDialogTest, CancelAndBlankOwnerDoNothing) {
  AppHarness h;
  const std::string path = testing::MakeTestFile(h.Directory(), "free.dat", 1, 1);
  UtilityApp& app = h.Start({path});
  h.Terminal().PushText("abc");
  h.Terminal().PushKey(term::kKeyEsc);
  h.Command(cmSetOwner);
  h.Terminal().PushText("   ");
  h.Terminal().PushKey(term::kKeyEnter);
  h.Command(cmSetOwner);
  EXPECT_FALSE(h.Terminal().Showed("The owner has been set."));
  // Still no owner: it opens without one.
  h.Command(cmCloseFile);
  OpenNamedFile(app, path, 0, "");
  EXPECT_TRUE(app.File.IsOpen());
}

}  // namespace
}  // namespace moldar::app
