// Terminal input to PC key and mouse events. Pure: it is fed what the
// terminal sent (characters, and key codes the terminal library decoded from
// its terminfo entry) and hands back InputEvents; it never reads or waits.
//
// Handled here: Esc + character as the Alt key (0x2D00 for Alt-X) and a lone
// Esc; xterm CSI/SS3 key sequences with modifiers (ESC[1;5D Ctrl-Left,
// ESC[5;5~ Ctrl-PgUp, ESC OP F1, ...), for keys the terminfo entry does not
// name; the extended key reports ESC[27;<mod>;<code>~ and ESC[<code>;<mod>u,
// which tell Ctrl-I from Tab; SGR mouse reports ESC[<b;x;yM / m (press,
// release, drag, wheel) and the old X10 form ESC[M b x y. Sequences it does
// not know are swallowed whole and never typed as text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "input_event.h"
#include "platform/text/pc_keys.h"

namespace moldar::term {

// What a decoded key code of the terminal library stands for.
struct KeySpec {
  text::NamedKey key = text::NamedKey::kEsc;
  uint8_t shift = 0;  // ShiftState bits
};

// Terminal-library key code -> key.
using KeyCodeMap = std::unordered_map<int, KeySpec>;

class InputParser {
 public:
  // What the parser waits for before it can decide.
  enum class Wait : uint8_t {
    kNothing,   // no sequence in progress
    kAfterEsc,  // an Esc alone so far: Alt + key, or a lone Esc
    kSequence,  // an escape sequence has begun; the rest should follow at once
  };

  explicit InputParser(KeyCodeMap key_codes = {});

  void FeedChar(char32_t ch);
  // A key code the terminal library decoded; codes not in the map are ignored.
  void FeedKeyCode(int code);
  // Raw UTF-8 bytes, as they come from a terminal (a character split across
  // calls is kept until its last byte; malformed bytes are dropped).
  void FeedBytes(std::string_view bytes);
  // No more input is waiting: a pending Esc becomes a lone Esc, Esc + '['
  // Alt-[, Esc + 'O' Alt-O; an unfinished sequence is dropped.
  void Flush();

  Wait Waiting() const;
  bool HasEvent() const { return !events_.empty(); }
  // Takes the oldest decoded event; false when there is none.
  bool Next(InputEvent& event);

  // Mouse buttons held according to the reports seen so far.
  uint8_t MouseButtons() const { return buttons_; }

 private:
  enum class State : uint8_t { kGround, kEsc, kCsi, kCsiOverflow, kSs3, kX10 };

  void Ground(char32_t ch);
  void AfterEsc(char32_t ch);
  void InCsi(char32_t ch);
  void InSs3(char32_t ch);
  void InX10(char32_t ch);
  void DispatchCsi(char32_t final_byte);
  void DispatchSgrMouse(char32_t final_byte);
  void DispatchX10Mouse();
  void EmitKey(text::KeyInput key);
  void EmitNamed(text::NamedKey key, uint8_t shift) { EmitKey(text::PcKeyFor(key, shift)); }
  void EmitModifiedChar(uint32_t code, uint8_t shift);
  void EmitMouse(MouseAction action, int x, int y, uint8_t shift);

  KeyCodeMap key_codes_;
  State state_ = State::kGround;
  std::string seq_;  // parameter and intermediate bytes of the sequence in progress
  char32_t x10_[3] = {};
  int x10_count_ = 0;
  uint8_t buttons_ = 0;
  // UTF-8 decoding of FeedBytes.
  char32_t utf8_cp_ = 0;
  int utf8_need_ = 0;
  std::deque<InputEvent> events_;
};

// ShiftState bits of an xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl, ...).
uint8_t ShiftFromXtermModifier(int param);

}  // namespace moldar::term
