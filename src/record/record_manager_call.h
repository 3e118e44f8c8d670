// The one routine that talks to the record-manager engine, and the
// software interrupt number it is reached through.
//
// The engine is linked in and counts as installed at one interrupt number:
// 0x7B, or the number in the environment variable MOLDAR_ENGINE_INT
// (decimal, "$" hex or "0x" hex) as the program starts. A call through any
// other InterruptNumber answers 20, "Record Manager not loaded", without
// reaching the engine; so does every call after a successful Unload, until
// the program starts again.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "record_manager.h"

namespace moldar::record {

inline constexpr uint8_t kDefaultInterruptNumber = 0x7B;

// The process-wide interrupt number calls go through; the command line,
// Change Interrupt and the setup file set it.
inline uint8_t InterruptNumber = kDefaultInterruptNumber;

// The number the engine is installed at (read from MOLDAR_ENGINE_INT on
// first use; 0x7B when it is unset or not a number from 0 to 255).
uint8_t EngineInterruptNumber();

// True once a successful Unload has stopped the engine for this run.
bool EngineUnloaded();

// A number from 0 to 255 written in decimal, "$" hex or "0x" hex.
std::optional<uint8_t> ParseInterruptNumber(std::string_view text);

// Issues one call. `key_length` is the real size of `key_buffer` (the engine
// never writes past it); `*data_length` the length sent and, afterwards, the
// length returned. Returns the status.
int16_t CallRecordManager(int16_t operation, void* position_block, void* data_buffer, uint16_t* data_length,
                          void* key_buffer, uint8_t key_length, int16_t key_number);

// What the engine said lay behind the status of this thread's last call
// (for example "disk full while writing the journal"): empty when that call
// succeeded, no system call failed in it, or `status` is not its status.
std::string_view LastCallDetail(int16_t status);

}  // namespace moldar::record
