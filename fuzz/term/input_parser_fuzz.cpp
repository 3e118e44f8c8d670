// Terminal input decoding: any byte stream, with decoded key codes and
// flushes mixed in, must give well-formed events and never crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/term/input_parser.h"

using namespace moldar::term;
namespace text = moldar::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyCodeMap map{{0x102, {text::NamedKey::kDown, 0}},
                 {0x103, {text::NamedKey::kUp, 0}},
                 {0x220, {text::NamedKey::kHome, text::kCtrlShift}}};
  InputParser parser(map);
  // 0xF5..0xF7 never occur in UTF-8: used as control bytes of the harness.
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] < 0xF5) continue;
    if (i > start) parser.FeedBytes(std::string_view(reinterpret_cast<const char*>(data + start), i - start));
    if (i < size) {
      if (data[i] == 0xF5) parser.Flush();
      if (data[i] == 0xF6 && i + 1 < size) parser.FeedKeyCode(0x100 + data[++i] * 2);
      if (data[i] == 0xF7 && i + 1 < size) parser.FeedChar(static_cast<char32_t>(data[++i]) << 12);
    }
    start = i + 1;
  }
  parser.Flush();
  InputEvent ev;
  while (parser.Next(ev)) {
    if (ev.kind == InputKind::kMouse && (ev.mouse.where.x < 0 || ev.mouse.where.y < 0)) abort();
    if (ev.kind == InputKind::kKey && ev.key.code == 0 && ev.key.text == 0) abort();
    if (ev.kind != InputKind::kKey && ev.kind != InputKind::kMouse) abort();
  }
  if (parser.Waiting() != InputParser::Wait::kNothing) abort();
  return 0;
}
