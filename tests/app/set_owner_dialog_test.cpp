// The Set Owner dialog: its values, the masked owner line, the command.
#include "app/set_owner_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/app_commands.h"
#include "app/record_commands.h"
#include "app_test_support.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/radio_buttons.h"

namespace moldar::app {
namespace {

using testing::AppHarness;

TEST(SetOwnerDialogTest, ValuesRoundTripAndMaskedLine) {
  AppHarness h;
  h.Start();
  auto dialog = std::make_unique<SetOwnerDialog>();
  EXPECT_EQ(dialog->OwnerLine()->MaxLen(), 8);
  EXPECT_TRUE(dialog->OwnerLine()->masked);
  EXPECT_TRUE(dialog->OwnerLine()->GetState(ui::StateFlag::kSelected));
  EXPECT_EQ(dialog->AccessModes()->Count(), 4);

  SetOwnerValues values;
  values.access_mode = 2;
  values.SetOwner("abc");
  dialog->SetValues(values);
  EXPECT_EQ(dialog->OwnerLine()->Text(), "abc");
  EXPECT_EQ(dialog->OwnerLine()->SelEnd(), 3);  // selected: typing replaces it
  EXPECT_EQ(dialog->AccessModes()->Value(), 2);
  EXPECT_EQ(dialog->AccessModes()->Sel(), 2);
  SetOwnerValues back;
  std::memset(back.owner.data(), 'z', back.owner.size());  // stale bytes are cleared first
  dialog->GetValues(back);
  EXPECT_EQ(back.Owner(), "abc");
  EXPECT_EQ(back.owner[3], '\0');
  EXPECT_EQ(back.access_mode, 2);
  back.Wipe();
  for (char b : back.owner) EXPECT_EQ(b, 0);
}

// A name of characters beyond ASCII fills the 8 bytes with whole
// characters only; a longer one given to the values is cut to 8 bytes.
TEST(SetOwnerDialogTest, OwnerBytesStopAtAWholeCharacter) {
  AppHarness h;
  h.Start();
  auto dialog = std::make_unique<SetOwnerDialog>();
  dialog->OwnerLine()->SetText("\u00e9\u00e9\u00e9a");  // 7 bytes of UTF-8
  SetOwnerValues back;
  dialog->GetValues(back);
  EXPECT_EQ(back.Owner(), "\u00e9\u00e9\u00e9a");
  SetOwnerValues cut;
  cut.SetOwner("123456789");
  EXPECT_EQ(cut.Owner(), "12345678");
  char out[3] = {'x', 'x', 'x'};
  EXPECT_EQ(dialog->OwnerLine()->CopyUtf8(out, 3), 2u);  // one é, not half of the next
  EXPECT_EQ(std::string(out, 2), "\u00e9");
  EXPECT_EQ(out[2], 'x');
}

TEST(SetOwnerDialogTest, OwnerNameIsNeverShown) {
  AppHarness h;
  const std::string path = testing::MakeTestFile(h.Directory(), "owned.dat", 1, 1);
  UtilityApp& app = h.Start({path});
  ASSERT_TRUE(app.File.IsOpen());
  h.Terminal().PushText("Secret1");
  h.Terminal().PushKey(text::kKeyEnter);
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
  h.Terminal().PushKey(text::kKeyEsc);
  h.Command(cmSetOwner);
  h.Terminal().PushText("   ");
  h.Terminal().PushKey(text::kKeyEnter);
  h.Command(cmSetOwner);
  EXPECT_FALSE(h.Terminal().Showed("The owner has been set."));
  // Still no owner: it opens without one.
  h.Command(cmCloseFile);
  OpenNamedFile(app, path, 0, "");
  EXPECT_TRUE(app.File.IsOpen());
}

}  // namespace
}  // namespace moldar::app
