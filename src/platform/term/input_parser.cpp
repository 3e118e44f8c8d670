/*
 * Turns a stream of characters into key and mouse events with a small state machine. FeedBytes
 * decodes UTF-8 and passes characters to FeedChar, which hands each to the handler of the current
 * state; a finished sequence is dispatched as a key or a mouse report, and the events queue up
 * until Next takes them. FeedKeyCode brings in keys that were decoded elsewhere. There is no clock
 * here, so the caller has to watch Waiting and call Flush when the rest of a sequence does not
 * come.
 */
#include "input_parser.h"

#include <utility>
#include <vector>

namespace moldar::term {
namespace {

constexpr char32_t kEscChar = 0x1B;
// Bounds seq_ when a CSI sequence goes on without a final byte.
constexpr size_t kMaxSequence = 64;
constexpr int kMaxParam = 100000;

bool IsControl(char32_t ch) { return ch < 0x20 || ch == 0x7F; }
bool IsC1(char32_t ch) { return ch >= 0x80 && ch < 0xA0; }

// Numeric parameters of a CSI sequence, "1;5" -> {1, 5}. Sub-parameters
// after ':' are skipped; an empty parameter is 0. Values are capped.
std::vector<int> Params(std::string_view text) {
  std::vector<int> out;
  int value = 0;
  bool in_sub = false;
  for (char c : text) {
    if (c == ';') {
      out.push_back(value);
      value = 0;
      in_sub = false;
    } else if (c == ':') {
      // Digits are skipped from here to the next ';', so "1:2;5" gives {1, 5}.
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      value = value * 10 + (c - '0');
      // Capped after each digit, so the next step reaches 1000009 at most and cannot overflow an
      // int, however many digits arrive.
      if (value > kMaxParam) value = kMaxParam;
    }
  }
  // The last parameter has no ';' behind it. This push also means that the result is never empty:
  // "" gives {0}, so callers may use params[0] and back() without a check.
  out.push_back(value);
  return out;
}

// A missing parameter and a 0 are treated alike, since Params reads an omitted one as 0.
int ParamAt(const std::vector<int>& params, size_t i, int fallback) {
  return i < params.size() && params[i] != 0 ? params[i] : fallback;
}

bool NamedKeyForCsiFinal(char32_t final_byte, text::NamedKey& key) {
  switch (final_byte) {
    case U'A':
      key = text::NamedKey::kUp;
      return true;
    case U'B':
      key = text::NamedKey::kDown;
      return true;
    case U'C':
      key = text::NamedKey::kRight;
      return true;
    case U'D':
      key = text::NamedKey::kLeft;
      return true;
    case U'H':
      key = text::NamedKey::kHome;
      return true;
    case U'F':
      key = text::NamedKey::kEnd;
      return true;
    case U'P':
      key = text::NamedKey::kF1;
      return true;
    case U'Q':
      key = text::NamedKey::kF2;
      return true;
    case U'R':
      key = text::NamedKey::kF3;
      return true;
    case U'S':
      key = text::NamedKey::kF4;
      return true;
    default:
      return false;
  }
}

// The key of "CSI <n> ~".
bool NamedKeyForTilde(int n, text::NamedKey& key) {
  switch (n) {
    case 1:
    case 7:
      key = text::NamedKey::kHome;
      return true;
    case 2:
      key = text::NamedKey::kIns;
      return true;
    case 3:
      key = text::NamedKey::kDel;
      return true;
    case 4:
    case 8:
      key = text::NamedKey::kEnd;
      return true;
    case 5:
      key = text::NamedKey::kPgUp;
      return true;
    case 6:
      key = text::NamedKey::kPgDn;
      return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      // Needs F1 to F5 to be consecutive in NamedKey: 15 gives F1 + 4, which is F5. The numbering
      // has a gap at 16, so F6 to F10 start again from 17 below.
      key = static_cast<text::NamedKey>(static_cast<int>(text::NamedKey::kF1) + (n - 11));
      return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      key = static_cast<text::NamedKey>(static_cast<int>(text::NamedKey::kF6) + (n - 17));
      return true;
    case 23:
      key = text::NamedKey::kF11;
      return true;
    case 24:
      key = text::NamedKey::kF12;
      return true;
    default:
      return false;
  }
}

}  // namespace

uint8_t ShiftFromXtermModifier(int param) {
  if (param < 2) return 0;
  // The parameter is a bit mask plus one: 6 gives 5, which is Shift (1) and Ctrl (4).
  int bits = param - 1;
  uint8_t shift = 0;
  if (bits & 1) shift |= text::kLeftShift;
  if (bits & (2 | 8)) shift |= text::kAltShift;  // Alt or Meta
  if (bits & 4) shift |= text::kCtrlShift;
  return shift;
}

InputParser::InputParser(KeyCodeMap key_codes) : key_codes_(std::move(key_codes)) {}

InputParser::Wait InputParser::Waiting() const {
  switch (state_) {
    case State::kGround:
      return Wait::kNothing;
    case State::kEsc:
      return Wait::kAfterEsc;
    // The overflow and X10 states count as a begun sequence too.
    default:
      return Wait::kSequence;
  }
}

bool InputParser::Next(InputEvent& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

void InputParser::EmitKey(text::KeyInput key) {
  // A key with neither code nor text makes no event, so callers can pass on a lookup result
  // without testing it.
  if (key.code == 0 && key.text == 0) return;
  InputEvent ev;
  ev.kind = InputKind::kKey;
  ev.key = key;
  events_.push_back(ev);
}

void InputParser::EmitMouse(MouseAction action, int x, int y, uint8_t shift) {
  InputEvent ev;
  ev.kind = InputKind::kMouse;
  ev.mouse.action = action;
  // Reports count from 1 and the callers subtract 1, so a position of 0 arrives here as -1 and is
  // held at the edge.
  ev.mouse.where = {x < 0 ? 0 : x, y < 0 ? 0 : y};
  // Takes the current button state, so callers update buttons_ before they emit.
  ev.mouse.buttons = buttons_;
  ev.mouse.shift = shift;
  events_.push_back(ev);
}

void InputParser::FeedChar(char32_t ch) {
  switch (state_) {
    case State::kGround:
      Ground(ch);
      break;
    case State::kEsc:
      AfterEsc(ch);
      break;
    case State::kCsi:
    case State::kCsiOverflow:
      InCsi(ch);
      break;
    case State::kSs3:
      InSs3(ch);
      break;
    case State::kX10:
      InX10(ch);
      break;
  }
}

void InputParser::FeedKeyCode(int code) {
  bool alt = false;
  if (state_ == State::kEsc) {
    alt = true;  // Esc before a decoded key: that key with Alt
  } else if (state_ != State::kGround) {
    // A decoded key in the middle of a sequence ends the sequence unread.
    seq_.clear();
  }
  // Reset before the lookup, so that a code missing from the map still ends a pending Esc or
  // sequence.
  state_ = State::kGround;
  auto it = key_codes_.find(code);
  if (it == key_codes_.end()) return;
  uint8_t shift = it->second.shift | (alt ? text::kAltShift : 0);
  EmitNamed(it->second.key, shift);
}

void InputParser::FeedBytes(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC, and the character is
    // fed on when utf8_need_ reaches 0. The state lives in members, so a character may be split
    // between two calls.
    if (utf8_need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
        if (--utf8_need_ == 0) {
          // Overlong forms and surrogates are malformed: dropped.
          if (utf8_cp_ >= 0x80 && !(utf8_cp_ >= 0xD800 && utf8_cp_ < 0xE000) && utf8_cp_ < 0x110000) FeedChar(utf8_cp_);
        }
        continue;
      }
      utf8_need_ = 0;  // truncated character: dropped, this byte starts afresh
    }
    if (b < 0x80) {
      FeedChar(b);
    } else if ((b & 0xE0) == 0xC0) {
      utf8_cp_ = b & 0x1F;
      utf8_need_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      utf8_cp_ = b & 0x0F;
      utf8_need_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      // A stray continuation byte, or one from 0xF8 up, matches none of these branches and is
      // dropped.
      utf8_cp_ = b & 0x07;
      utf8_need_ = 3;
    }
  }
}

void InputParser::Flush() {
  utf8_need_ = 0;
  switch (state_) {
    case State::kEsc:
      EmitKey({text::kKeyEsc, 0, 0});
      break;
    case State::kCsi:
      // Once parameters have been read it was a real sequence and not Alt-[, so it is dropped
      // without a key.
      if (seq_.empty()) EmitKey(text::PcAltKey(U'['));
      break;
    case State::kSs3:
      EmitKey(text::PcAltKey(U'O'));
      break;
    default:
      break;
  }
  seq_.clear();
  x10_count_ = 0;
  state_ = State::kGround;
}

void InputParser::Ground(char32_t ch) {
  if (ch == kEscChar) {
    state_ = State::kEsc;
  } else if (IsControl(ch)) {
    EmitKey(text::PcKeyForControl(static_cast<uint8_t>(ch)));
  } else if (IsC1(ch) || ch > 0x10FFFF) {
    // C1 controls and values outside Unicode type nothing.
  } else {
    EmitKey(text::PcKeyForText(ch));
  }
}

void InputParser::AfterEsc(char32_t ch) {
  // Ground is the default outcome; the branches that open a sequence or see another Esc set their
  // own state after this.
  state_ = State::kGround;
  if (ch == U'[') {
    state_ = State::kCsi;
    seq_.clear();
  } else if (ch == U'O') {
    state_ = State::kSs3;
    seq_.clear();
  } else if (ch == kEscChar) {
    // Esc Esc: the first one was a lone Esc; the second may begin anything.
    EmitKey({text::kKeyEsc, 0, 0});
    state_ = State::kEsc;
  } else if (ch == 9) {
    EmitNamed(text::NamedKey::kTab, text::kAltShift);
  } else if (ch == 13) {
    EmitNamed(text::NamedKey::kEnter, text::kAltShift);
  } else if (ch == 8 || ch == 0x7F) {
    EmitNamed(text::NamedKey::kBack, text::kAltShift);
  } else if (ch >= 1 && ch <= 26) {
    // Ctrl-Alt-letter: the Alt code with both shift bits.
    EmitKey({text::PcAltCode(U'a' + ch - 1), static_cast<uint8_t>(text::kAltShift | text::kCtrlShift), 0});
  } else if (IsControl(ch)) {
    text::KeyInput key = text::PcKeyForControl(static_cast<uint8_t>(ch));
    key.shift |= text::kAltShift;
    EmitKey(key);
  } else if (IsC1(ch) || ch > 0x10FFFF) {
    // dropped
  } else {
    EmitKey(text::PcAltKey(ch));
  }
}

void InputParser::InCsi(char32_t ch) {
  // Parameter and intermediate bytes are collected; in the overflow state they are read and thrown
  // away.
  if (ch >= 0x20 && ch <= 0x3F) {
    if (state_ == State::kCsi) {
      if (seq_.size() >= kMaxSequence) {
        state_ = State::kCsiOverflow;  // swallow the rest up to its final byte
      } else {
        seq_ += static_cast<char>(ch);
      }
    }
    return;
  }
  if (ch >= 0x40 && ch <= 0x7E) {
    bool overflow = state_ == State::kCsiOverflow;
    state_ = State::kGround;
    if (!overflow) {
      // ESC [ M without parameters opens the old mouse form, whose three characters follow the
      // final byte. An SGR report also ends in M, but has '<' in seq_ by then.
      if (seq_.empty() && ch == U'M') {
        state_ = State::kX10;
        x10_count_ = 0;
        return;
      }
      DispatchCsi(ch);
    }
    seq_.clear();
    return;
  }
  // Anything else breaks the sequence off; the character is read afresh.
  seq_.clear();
  state_ = State::kGround;
  // Read as in the ground state, so an Esc that breaks off a sequence starts a new one.
  Ground(ch);
}

void InputParser::InSs3(char32_t ch) {
  if (ch >= U'0' && ch <= U'9' && seq_.size() < 8) {
    seq_ += static_cast<char>(ch);  // a modifier, as in ESC O 5 P
    return;
  }
  if (ch == U';') {
    // The number after the last ';' is the one that counts: ESC O 1;5 P leaves "5", which makes
    // Ctrl-F1.
    seq_.clear();
    return;
  }
  state_ = State::kGround;
  uint8_t shift = seq_.empty() ? 0 : ShiftFromXtermModifier(Params(seq_).back());
  seq_.clear();
  text::NamedKey key;
  if (ch == U'M') {
    EmitNamed(text::NamedKey::kEnter, shift);
  } else if (NamedKeyForCsiFinal(ch, key)) {
    EmitNamed(key, shift);
  } else if (IsControl(ch) || ch > 0x7E) {
    Ground(ch);  // not a sequence after all
  }
  // Other SS3 finals (the application keypad) are ignored.
}

void InputParser::InX10(char32_t ch) {
  // The three characters are data whatever their value, even an Esc. The index stays in range
  // because the count goes back to 0 at the third.
  x10_[x10_count_++] = ch;
  if (x10_count_ == 3) {
    state_ = State::kGround;
    x10_count_ = 0;
    DispatchX10Mouse();
  }
}

// Builds a key from a character code and shift bits reported separately. This is how Ctrl-I (code
// 105 with Ctrl) stays apart from Tab (code 9), although both are the same control character in
// plain input.
void InputParser::EmitModifiedChar(uint32_t code, uint8_t shift) {
  switch (code) {
    case 9:
      EmitNamed(text::NamedKey::kTab, shift);
      return;
    case 13:
      EmitNamed(text::NamedKey::kEnter, shift);
      return;
    case 27:
      EmitNamed(text::NamedKey::kEsc, shift);
      return;
    case 8:
    case 127:
      EmitNamed(text::NamedKey::kBack, shift);
      return;
    default:
      break;
  }
  if (code >= 0xE000 && code < 0xF900) return;  // private-use codes of functional keys
  if (code > 0x10FFFF || IsC1(code) || (code >= 0xD800 && code < 0xE000)) return;
  char32_t ch = code;
  // The report may carry the unshifted letter: 97 with Shift becomes 65, 'A'.
  if ((shift & text::kLeftShift) && ch >= U'a' && ch <= U'z') ch -= U'a' - U'A';
  text::KeyInput key;
  if (IsControl(ch)) {
    key = text::PcKeyForControl(static_cast<uint8_t>(ch));
  } else if (shift & text::kCtrlShift) {
    key = text::PcCtrlKey(ch);
  } else if (shift & text::kAltShift) {
    key = text::PcAltKey(ch);
  } else {
    key = text::PcKeyForText(ch);
  }
  // With Ctrl and Alt together the Ctrl branch picks the code, and Alt survives through these
  // bits.
  key.shift |= shift;
  EmitKey(key);
}

void InputParser::DispatchCsi(char32_t final_byte) {
  if (!seq_.empty() && seq_[0] == '<') {
    if (final_byte == U'M' || final_byte == U'm') DispatchSgrMouse(final_byte);
    return;
  }
  // Other private forms (replies to queries) and intermediates carry no keys.
  if (!seq_.empty() && (seq_[0] == '?' || seq_[0] == '>' || seq_[0] == '=')) return;
  // Lets through digits, ':' and ';'. Intermediates sort below '0', and the remaining private
  // markers sort above ';'.
  for (char c : seq_)
    if (c < '0' || c > ';') return;

  std::vector<int> params = Params(seq_);
  text::NamedKey key;
  if (final_byte == U'~') {
    int n = ParamAt(params, 0, 0);
    if (n == 27) {
      // modifyOtherKeys: CSI 27 ; mod ; code ~
      if (params.size() >= 3) EmitModifiedChar(static_cast<uint32_t>(params[2]), ShiftFromXtermModifier(params[1]));
      return;
    }
    // ESC[5;5~ is PgUp with parameter 5, so Ctrl-PgUp; ESC[5~ falls back to modifier 1, which
    // means no shift.
    if (NamedKeyForTilde(n, key)) EmitNamed(key, ShiftFromXtermModifier(ParamAt(params, 1, 1)));
    return;
  }
  if (final_byte == U'u') {
    if (params[0] > 0)
      EmitModifiedChar(static_cast<uint32_t>(params[0]), ShiftFromXtermModifier(ParamAt(params, 1, 1)));
    return;
  }
  if (final_byte == U'Z') {
    // The final byte itself means Shift-Tab, so Shift is set even without a modifier parameter.
    EmitNamed(text::NamedKey::kTab, ShiftFromXtermModifier(ParamAt(params, 1, 1)) | text::kLeftShift);
    return;
  }
  if (NamedKeyForCsiFinal(final_byte, key)) {
    // Relies on NamedKey listing the function keys after the cursor keys.
    bool function_key = key >= text::NamedKey::kF1;
    // CSI P..S without the leading 1 are not keys (and CSI r;c R is a cursor report).
    if (function_key && (seq_.empty() || ParamAt(params, 0, 1) != 1)) return;
    // A single number above 1 is not taken as a key: ESC[5A is ignored, while ESC[A and ESC[1;5A
    // are Up and Ctrl-Up.
    if (!function_key && params.size() == 1 && params[0] > 1) return;
    EmitNamed(key, ShiftFromXtermModifier(ParamAt(params, 1, 1)));
  }
  // Focus reports (I, O) and everything else are ignored.
}

// The first number packs the button (bits 0 and 1), Shift 4, Alt 8, Ctrl 16, motion 32 and wheel
// 64. "<20;10;5" ending in M is 16 + 4 + 0: the left button pressed with Ctrl and Shift, at column
// 9, row 4 counted from 0.
void InputParser::DispatchSgrMouse(char32_t final_byte) {
  std::vector<int> p = Params(std::string_view(seq_).substr(1));
  if (p.size() < 3) return;
  int b = p[0];
  int x = p[1] - 1;
  int y = p[2] - 1;
  uint8_t shift = 0;
  if (b & 4) shift |= text::kLeftShift;
  if (b & 8) shift |= text::kAltShift;
  if (b & 16) shift |= text::kCtrlShift;
  int button = b & 3;
  // Indexed by the button number of the report, where 1 is the middle button and 2 the right one.
  static constexpr uint8_t kBit[3] = {kLeftButton, kMiddleButton, kRightButton};
  if (b & 128) return;  // buttons 8..11
  if (b & 64) {
    if (final_byte != U'M' || (b & 32)) return;
    if (button == 0) EmitMouse(MouseAction::kWheelUp, x, y, shift);
    if (button == 1) EmitMouse(MouseAction::kWheelDown, x, y, shift);
    return;  // horizontal wheel: ignored
  }
  if (b & 32) {
    // A drag while no button is known to be held means the press was not seen, so the button is
    // taken from the drag. Button 3 means that none is held, which clears a release that was
    // missed.
    if (button < 3 && buttons_ == 0) buttons_ |= kBit[button];
    if (button == 3) buttons_ = 0;
    EmitMouse(MouseAction::kMove, x, y, shift);
    return;
  }
  if (final_byte == U'M') {
    if (button == 3) return;
    buttons_ |= kBit[button];
    EmitMouse(MouseAction::kDown, x, y, shift);
  } else {
    // A release with button 3 does not say which button went up, as in the X10 form, so all are
    // cleared.
    if (button == 3)
      buttons_ = 0;
    else
      buttons_ &= static_cast<uint8_t>(~kBit[button]);
    EmitMouse(MouseAction::kUp, x, y, shift);
  }
}

void InputParser::DispatchX10Mouse() {
  // Smaller values would wrap below zero in the unsigned subtraction; positions start at 1, hence
  // 33.
  if (x10_[0] < 32 || x10_[1] < 33 || x10_[2] < 33) return;
  // The pre-SGR form: button and position as characters offset by 32.
  auto number = [](char32_t c) { return std::to_string(static_cast<uint32_t>(c) - 32); };
  // Rewritten as SGR text so that one decoder serves both: space, '!', '!' becomes "<0;1;1", a
  // left press in the top left cell.
  seq_ = "<" + number(x10_[0]) + ";" + number(x10_[1]) + ";" + number(x10_[2]);
  // Button 3 is a release only without the motion and wheel bits; 35, for example, is motion with
  // no button held.
  bool release = ((x10_[0] - 32) & 3) == 3 && !((x10_[0] - 32) & (32 | 64));
  DispatchSgrMouse(release ? U'm' : U'M');
  seq_.clear();
}

}  // namespace moldar::term
