/*
 * Checks message boxes in two ways. One test queues keys on a terminal of its own, runs MessageBox
 * until it returns and compares the command. The others read the title, size, cells or colours
 * without running a box. The last argument of MakeMessageBox limits the height, 23 rows being the
 * whole desktop of an 80 x 25 screen.
 */
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/frame.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

using MessageBoxTest = testing::ControlsTest;

struct BoxCase {
  const char* name;
  uint16_t flags;
  std::vector<uint16_t> keys;  // key codes; 0 then a character types it
  uint16_t result;
};

TEST_F(MessageBoxTest, ReturnsTheCommandOfTheChosenButton) {
  const std::vector<BoxCase> cases = {
      {"OK by Enter", kMessageInformation | kMessageOkButton, {kKeyEnter}, cmOK},
      {"OK by Space", kMessageError | kMessageOkButton, {kKeySpace}, cmOK},
      {"the first button is the default", kMessageConfirmation | kMessageYesNoCancel, {kKeyEnter}, cmYes},
      {"No by its plain hot key", kMessageConfirmation | kMessageYesNoCancel, {0, 'n'}, cmNo},
      {"No by Alt", kMessageConfirmation | kMessageYesNoCancel, {0x3100}, cmNo},
      {"Yes by its hot key", kMessageConfirmation | kMessageYesButton | kMessageNoButton, {0, 'y'}, cmYes},
      {"Cancel by Tab Tab Enter", kMessageConfirmation | kMessageYesNoCancel, {kKeyTab, kKeyTab, kKeyEnter}, cmCancel},
      {"Tab Enter gives No", kMessageConfirmation | kMessageYesNoCancel, {kKeyTab, kKeyEnter}, cmNo},
      {"Esc cancels", kMessageWarning | kMessageOkCancel, {kKeyEsc}, cmCancel},
      {"OK of OK/Cancel", kMessageWarning | kMessageOkCancel, {0, 'k'}, cmOK},
      {"a box without buttons gets OK", kMessageError, {kKeyEnter}, cmOK},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A terminal and application for each case, so keys that one box leaves unread cannot answer
    // the next.
    term::HeadlessTerminal term(80, 25);
    testing::TestApp a(term);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // A 0 marks the next element as a character. The ++i inside the index consumes it, so {0,
      // 'n'} pushes the text "n" once; a 0 must never be the last element, or the index would pass
      // the end.
      if (c.keys[i] == 0)
        term.PushText(std::string(1, static_cast<char>(c.keys[++i])));
      else
        term.PushKey(c.keys[i]);
    }
    term.Close();
    EXPECT_EQ(MessageBox("Question?", c.flags), c.result);
    View::FlushDestroyed();
  }
}

// The kind and the buttons share one flags word, so button bits must not change the title.
TEST_F(MessageBoxTest, TitlesOfTheKinds) {
  EXPECT_EQ(MessageBoxTitle(kMessageWarning), "Warning");
  EXPECT_EQ(MessageBoxTitle(kMessageError | kMessageOkButton), "Error");
  EXPECT_EQ(MessageBoxTitle(kMessageInformation), "Information");
  EXPECT_EQ(MessageBoxTitle(kMessageConfirmation | kMessageYesNoCancel), "Confirm");
}

TEST_F(MessageBoxTest, TextIsCentredOnEveryLine) {
  Dialog* box = Show(MakeMessageBox("File open successful.\rSecond line", kMessageInformation | kMessageOkButton, 23));
  // 40 x 9, centred on the 80 x 23 desktop: screen (20, 8).
  EXPECT_EQ(box->GetBounds(), Rect(20, 7, 60, 16));
  EXPECT_NE(Cells(20, 8, 40).find(" Information "), std::string::npos);
  // The text area is 35 cells from dialog column 3.
  EXPECT_EQ(Cells(23, 10, 35), std::string(7, ' ') + "File open successful." + std::string(7, ' '));
  // The part after \r is centred by itself: 35 - 11 leaves 24 blanks, 12 on each side.
  EXPECT_EQ(Cells(23, 11, 35), std::string(12, ' ') + "Second line" + std::string(12, ' '));
  EXPECT_EQ(Attr(30, 10), DialogAttr(6));
  // One button, centred on the row above the bottom frame.
  EXPECT_EQ(Cells(35, 14, 10), "   OK    ▄");
}

TEST_F(MessageBoxTest, ButtonsAreSpreadEvenly) {
  // The row of buttons is centred in the 40 columns: (40 - 34) / 2 = 3.
  Show(MakeMessageBox("Sure?", kMessageConfirmation | kMessageYesNoCancel, 23));
  // Three buttons of 10 with gaps of 2: 34 cells from dialog column 3.
  EXPECT_EQ(Cells(23, 14, 34), "   Yes   ▄     No    ▄   Cancel  ▄");
}

TEST_F(MessageBoxTest, LongTextMakesTheBoxTallerWithinTheLimit) {
  std::string text;
  // Gives 182 characters, which need at least six rows of 35 cells.
  for (int i = 0; i < 12; ++i) text += "word" + std::to_string(i) + " and more ";
  std::unique_ptr<Dialog> box = MakeMessageBox(text, kMessageWarning, 23);
  EXPECT_GT(box->Size().y, kMessageBoxSize.y);
  EXPECT_EQ(box->Size().x, kMessageBoxSize.x);
  // Four copies would need more than 20 rows, so here the limit of 12 decides the height.
  std::unique_ptr<Dialog> capped = MakeMessageBox(text + text + text + text, kMessageWarning, 12);
  EXPECT_EQ(capped->Size().y, 12);
}

}  // namespace
}  // namespace moldar::ui
