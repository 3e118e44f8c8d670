#include "platform/ui/keys.h"

namespace moldar::ui {

uint16_t CtrlToArrow(uint16_t key_code) {
  // Only the bare control characters (scan code of the letter, character 1..26).
  static constexpr uint16_t kMap[][2] = {
      {0x1F13, kKeyLeft},       // Ctrl-S
      {0x2004, kKeyRight},      // Ctrl-D
      {0x1205, kKeyUp},         // Ctrl-E
      {0x2D18, kKeyDown},       // Ctrl-X
      {0x1E01, kKeyCtrlLeft},   // Ctrl-A
      {0x2106, kKeyCtrlRight},  // Ctrl-F
      {0x2207, kKeyDel},        // Ctrl-G
      {0x2F16, kKeyIns},        // Ctrl-V
      {0x1312, kKeyPgUp},       // Ctrl-R
      {0x2E03, kKeyPgDn},       // Ctrl-C
  };
  for (const auto& m : kMap)
    if (m[0] == key_code) return m[1];
  return key_code;
}

}  // namespace moldar::ui
