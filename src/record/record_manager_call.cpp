/*
 * Lets a call through to the engine only while it has not been stopped in this process and
 * InterruptNumber equals the number fixed at first use; otherwise the caller gets
 * RM_STATUS_NOT_LOADED. Status and detail are kept per thread, so LastCallDetail has to run on the
 * thread that made the call, before its next one.
 */
#include "record/record_manager_call.h"

#include <cstdlib>

#include "record_manager.h"

namespace moldar::record {
namespace {

bool g_unloaded = false;

// The status of the last call this thread issued, and the engine's detail
// behind it.
thread_local int16_t g_last_status = 0;
thread_local char g_last_detail[160] = {};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<uint8_t> ParseInterruptNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // Catches a bare "$" or "0x" too, which would otherwise come out as 0.
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(d);
    // Checked after each digit, so a long run of digits cannot overflow: "300" goes 3, 30, 300 and
    // is refused.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

uint8_t EngineInterruptNumber() {
  static const uint8_t installed = [] {
    const char* env = std::getenv("MOLDAR_ENGINE_INT");
    if (env == nullptr) return kDefaultInterruptNumber;
    return ParseInterruptNumber(env).value_or(kDefaultInterruptNumber);
  }();
  return installed;
}

bool EngineUnloaded() { return g_unloaded; }

int16_t CallRecordManager(int16_t operation, void* position_block, void* data_buffer, uint16_t* data_length,
                          void* key_buffer, uint8_t key_length, int16_t key_number) {
  // Cleared before the gate, so a refused call does not leave an older call's detail beside its
  // own status.
  g_last_detail[0] = '\0';
  if (g_unloaded || InterruptNumber != EngineInterruptNumber()) return g_last_status = RM_STATUS_NOT_LOADED;
  const int16_t status =
      RecordManagerCall(operation, position_block, data_buffer, data_length, key_buffer, key_length, key_number);
  if (status != 0) RecordManagerStatusDetail(g_last_detail, sizeof g_last_detail);
  if (operation == RM_OP_STOP && status == 0) g_unloaded = true;
  return g_last_status = status;
}

std::string_view LastCallDetail(int16_t status) {
  if (status != g_last_status) return {};
  return g_last_detail;
}

}  // namespace moldar::record
