#include "platform/term/input_parser.h"

#include <gtest/gtest.h>

#include <vector>

namespace moldar::term {
namespace {

std::vector<InputEvent> Drain(InputParser& p) {
  std::vector<InputEvent> out;
  InputEvent ev;
  while (p.Next(ev)) out.push_back(ev);
  return out;
}

// Feeds the bytes, then flushes as the terminal does when no more input waits.
std::vector<InputEvent> Parse(std::string_view bytes, InputParser* parser = nullptr) {
  InputParser local;
  InputParser& p = parser ? *parser : local;
  p.FeedBytes(bytes);
  p.Flush();
  return Drain(p);
}

std::vector<uint16_t> Codes(const std::vector<InputEvent>& events) {
  std::vector<uint16_t> out;
  for (const InputEvent& ev : events) {
    EXPECT_EQ(ev.kind, InputKind::kKey);
    out.push_back(ev.key.code);
  }
  return out;
}

using KeyCodeList = std::vector<uint16_t>;

TEST(InputParser, AltLetterAgainstLoneEsc) {
  InputParser p;
  p.FeedBytes("\x1b");
  EXPECT_EQ(p.Waiting(), InputParser::Wait::kAfterEsc);
  EXPECT_FALSE(p.HasEvent());  // undecided until more input or a flush
  p.FeedBytes("x");
  auto events = Drain(p);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key.code, text::kKeyAltX);
  EXPECT_EQ(events[0].key.shift, text::kAltShift);
  EXPECT_EQ(events[0].key.text, 0u);

  EXPECT_EQ(Codes(Parse("\x1b")), KeyCodeList{text::kKeyEsc});
  EXPECT_EQ(Codes(Parse("\x1b\x1b")), (KeyCodeList{text::kKeyEsc, text::kKeyEsc}));
  EXPECT_EQ(Codes(Parse("\x1b"
                        "f")),
            KeyCodeList{text::kKeyAltF});
  auto shifted = Parse("\x1bX");
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_EQ(shifted[0].key.code, text::kKeyAltX);
  EXPECT_EQ(shifted[0].key.shift, text::kAltShift | text::kLeftShift);
  EXPECT_EQ(Codes(Parse("\x1b"
                        "1")),
            KeyCodeList{0x7800});
  EXPECT_EQ(Codes(Parse("\x1b\r")), KeyCodeList{text::kKeyAltEnter});
  EXPECT_EQ(Codes(Parse("\x1b\x7f")), KeyCodeList{text::kKeyAltBack});
  // Esc, then typing after the flush: a lone Esc and a plain letter.
  InputParser q;
  q.FeedBytes("\x1b");
  q.Flush();
  q.FeedBytes("x");
  EXPECT_EQ(Codes(Drain(q)), (KeyCodeList{text::kKeyEsc, 0x2D78}));
}

TEST(InputParser, PlainAndControlCharacters) {
  EXPECT_EQ(Codes(Parse("aA\r\t\x7f\x0f\x03")),
            (KeyCodeList{0x1E61, 0x1E41, text::kKeyEnter, text::kKeyTab, text::kKeyBack, 0x180F, 0x2E03}));
  auto text = Parse("\xc3\xa9\xe2\x82\xac");  // é, euro sign
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].key.code, 0x0082);
  EXPECT_EQ(text[0].key.text, U'\u00E9');
  EXPECT_EQ(text[1].key.code, 0);
  EXPECT_EQ(text[1].key.text, U'\u20AC');
}

TEST(InputParser, XtermKeySequences) {
  struct Case {
    const char* bytes;
    uint16_t code;
    uint8_t shift;
  };
  const uint8_t s = text::kLeftShift, c = text::kCtrlShift, a = text::kAltShift;
  const Case cases[] = {
      {"\x1b[A", text::kKeyUp, 0},
      {"\x1bOB", text::kKeyDown, 0},
      {"\x1b[1;5D", text::kKeyCtrlLeft, c},
      {"\x1b[1;5C", text::kKeyCtrlRight, c},
      {"\x1b[1;5H", text::kKeyCtrlHome, c},
      {"\x1b[1;5F", text::kKeyCtrlEnd, c},
      {"\x1b[5;5~", text::kKeyCtrlPgUp, c},
      {"\x1b[6;5~", text::kKeyCtrlPgDn, c},
      {"\x1b[1;2A", text::kKeyUp, s},
      {"\x1b[Z", text::kKeyShiftTab, s},
      {"\x1bOP", text::kKeyF1, 0},
      {"\x1b[21~", text::kKeyF10, 0},
      {"\x1b[17;2~", text::kKeyShiftF6, s},
      {"\x1b[15;5~", text::kKeyCtrlF5, c},
      {"\x1b[1;3P", 0x6800, a},
      {"\x1b[3~", text::kKeyDel, 0},
      {"\x1b[2~", text::kKeyIns, 0},
      {"\x1b[1;3A", text::kKeyAltUp, a},
      {"\x1b[7~", text::kKeyHome, 0},
      {"\x1b[24~", text::kKeyF12, 0},
      {"\x1bOM", text::kKeyEnter, 0},
      // Extended key reports tell Ctrl-I from Tab and Ctrl-M from Enter.
      {"\x1b[27;5;105~", 0x1709, c},
      {"\x1b[105;5u", 0x1709, c},
      {"\x1b[109;5u", 0x320D, c},
      {"\x1b[9u", text::kKeyTab, 0},
      {"\x1b[120;3u", text::kKeyAltX, a},
      {"\x1b[97;2u", 0x1E41, s},
      {"\x1b[13;5u", text::kKeyCtrlEnter, c},
  };
  for (const Case& want : cases) {
    auto events = Parse(want.bytes);
    ASSERT_EQ(events.size(), 1u) << want.bytes + 1;
    EXPECT_EQ(events[0].key.code, want.code) << want.bytes + 1;
    EXPECT_EQ(events[0].key.shift, want.shift) << want.bytes + 1;
  }
}

TEST(InputParser, UnknownSequencesAreSwallowed) {
  const char* cases[] = {
      "\x1b[99~", "\x1b[?1;2c",  "\x1b[>0;95;0c", "\x1b[I",
      "\x1b[O",   "\x1b[12;40R", "\x1b[200~",     "\x1b[1;2;3;4;5;6;7;8;9X",
      "\x1b[P",   "\x1bOj",      "\x1b[57399u",
  };
  for (const char* c : cases) EXPECT_TRUE(Parse(c).empty()) << c + 1;
  // A sequence that never ends is swallowed up to its final byte, then typing resumes.
  std::string long_seq = "\x1b[" + std::string(500, '1') + "~a";
  EXPECT_EQ(Codes(Parse(long_seq)), KeyCodeList{0x1E61});
  // Text around an unknown sequence survives.
  EXPECT_EQ(Codes(Parse("a\x1b[99~b")), (KeyCodeList{0x1E61, 0x3062}));
}

TEST(InputParser, SplitAndBrokenInput) {
  // A sequence split across reads is decoded once complete.
  InputParser p;
  p.FeedBytes("\x1b[1;");
  EXPECT_EQ(p.Waiting(), InputParser::Wait::kSequence);
  EXPECT_FALSE(p.HasEvent());
  p.FeedBytes("5D");
  EXPECT_EQ(Codes(Drain(p)), KeyCodeList{text::kKeyCtrlLeft});
  // A UTF-8 character split across reads.
  p.FeedBytes("\xc3");
  p.FeedBytes("\xa9");
  auto e = Drain(p);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key.text, U'\u00E9');
  // A control character breaks a sequence off and is read as itself.
  EXPECT_EQ(Codes(Parse("\x1b[1;\r")), KeyCodeList{text::kKeyEnter});
  // An unfinished sequence at a flush is dropped; Esc [ alone is Alt-[.
  EXPECT_TRUE(Parse("\x1b[1;5").empty());
  EXPECT_EQ(Codes(Parse("\x1b[")), KeyCodeList{0x1A00});
  EXPECT_EQ(Codes(Parse("\x1bO")), KeyCodeList{0x1800});
  // Malformed UTF-8 is dropped without swallowing the next character.
  EXPECT_EQ(Codes(Parse("\xc3z\xff\x80q")), (KeyCodeList{0x2C7A, 0x1071}));
}

TEST(InputParser, DecodedKeyCodes) {
  KeyCodeMap map{{1000, {text::NamedKey::kUp, 0}}, {1001, {text::NamedKey::kLeft, text::kCtrlShift}}};
  InputParser p(map);
  p.FeedKeyCode(1001);
  p.FeedKeyCode(4242);  // unknown: ignored
  p.FeedChar(0x1B);
  p.FeedKeyCode(1000);  // Esc before a decoded key: Alt
  p.FeedBytes("\x1b[1");
  p.FeedKeyCode(1000);  // breaks off the sequence
  p.Flush();
  EXPECT_EQ(Codes(Drain(p)), (KeyCodeList{text::kKeyCtrlLeft, text::kKeyAltUp, text::kKeyUp}));
}

struct MouseCase {
  MouseAction action;
  int x, y;
  uint8_t buttons;
  uint8_t shift;
};

void ExpectMouse(const std::vector<InputEvent>& events, const std::vector<MouseCase>& want) {
  ASSERT_EQ(events.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(events[i].kind, InputKind::kMouse);
    EXPECT_EQ(events[i].mouse.action, want[i].action);
    EXPECT_EQ(events[i].mouse.where, (Point{want[i].x, want[i].y}));
    EXPECT_EQ(events[i].mouse.buttons, want[i].buttons);
    EXPECT_EQ(events[i].mouse.shift, want[i].shift);
  }
}

TEST(InputParser, SgrMousePressDragRelease) {
  InputParser p;
  auto events = Parse("\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<32;12;6M\x1b[<0;12;6m", &p);
  ExpectMouse(events, {{MouseAction::kDown, 9, 4, kLeftButton, 0},
                       {MouseAction::kMove, 10, 4, kLeftButton, 0},
                       {MouseAction::kMove, 11, 5, kLeftButton, 0},
                       {MouseAction::kUp, 11, 5, 0, 0}});
  EXPECT_EQ(p.MouseButtons(), 0);
  // Right button with Ctrl, then a second button held together with it.
  ExpectMouse(Parse("\x1b[<18;1;1M\x1b[<0;1;1M\x1b[<2;1;1m"),
              {{MouseAction::kDown, 0, 0, kRightButton, text::kCtrlShift},
               {MouseAction::kDown, 0, 0, kRightButton | kLeftButton, 0},
               {MouseAction::kUp, 0, 0, kLeftButton, 0}});
}

TEST(InputParser, SgrMouseWheelAndOddReports) {
  ExpectMouse(Parse("\x1b[<64;3;4M\x1b[<65;3;4M\x1b[<69;3;4M"), {{MouseAction::kWheelUp, 2, 3, 0, 0},
                                                                 {MouseAction::kWheelDown, 2, 3, 0, 0},
                                                                 {MouseAction::kWheelDown, 2, 3, 0, text::kLeftShift}});
  // Horizontal wheel, extra buttons, missing fields, position 0: no crash,
  // nothing typed; coordinates never go negative.
  auto odd = Parse("\x1b[<66;3;4M\x1b[<128;1;1M\x1b[<0;5M\x1b[<0;0;0M\x1b[<0;999999999;1m");
  ExpectMouse(odd, {{MouseAction::kDown, 0, 0, kLeftButton, 0}, {MouseAction::kUp, 99999, 0, 0, 0}});
}

TEST(InputParser, X10MouseReports) {
  // ESC [ M, then button+32, column+32, row+32.
  ExpectMouse(Parse("\x1b[M !!\x1b[M#!!"),
              {{MouseAction::kDown, 0, 0, kLeftButton, 0}, {MouseAction::kUp, 0, 0, 0, 0}});
}

}  // namespace
}  // namespace moldar::term
