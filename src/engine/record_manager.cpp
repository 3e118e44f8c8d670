// The public entry point.
#include "record_manager.h"

#include "engine/engine.h"
#include "engine/file_definition.h"
#include "engine/status_detail.h"

// Packs the arguments into a CallArgs and passes the caller's pointers on unchecked, so checking
// them is left to Engine::Call. Its result goes back as the status. The catch is needed because
// callers behind a C interface cannot be expected to handle a C++ exception.
extern "C" __attribute__((visibility("default"))) int16_t RecordManagerCall(int16_t operation, void* position_block,
                                                                            void* data_buffer, uint16_t* data_length,
                                                                            void* key_buffer, uint8_t key_length,
                                                                            int16_t key_number) {
  moldar::engine::CallArgs a;
  a.operation = operation;
  a.position_block = position_block;
  a.data = static_cast<uint8_t*>(data_buffer);
  a.data_length = data_length;
  a.key = static_cast<uint8_t*>(key_buffer);
  a.key_length = key_length;
  a.key_number = key_number;
  try {
    return moldar::engine::Engine::Get().Call(a);
  } catch (...) {
    // Nothing the engine does throws but for memory (a status already);
    // whatever else might is kept from the caller all the same.
    return RM_STATUS_UNRECOVERABLE;
  }
}

// Runs outside the try block above and returns whatever CopyStatusDetail reports.
extern "C" __attribute__((visibility("default"))) int RecordManagerStatusDetail(char* text, size_t size) {
  return moldar::engine::CopyStatusDetail(text, size);
}

// A null path answers 0 before the engine is touched; otherwise the answer is exactly 1 or 0.
extern "C" __attribute__((visibility("default"))) int RecordManagerIsSideFile(const char* path) {
  if (path == nullptr) return 0;
  return moldar::engine::Engine::Get().IsSideFileOfOpenFile(path) ? 1 : 0;
}

// The reported slot size is capped at 65535 to fit its 16 bits, but the count uses the uncapped
// value: a slot of 70000 bytes is reported as 65535 and still divided up as 70000. slot_size may
// be null.
extern "C" __attribute__((visibility("default"))) uint16_t RecordManagerRecordsPerPage(
    uint16_t record_length, uint16_t page_size, uint16_t file_flags, uint16_t duplicate_keys, uint16_t* slot_size) {
  const uint32_t slot = moldar::engine::DataSlotSize(record_length, duplicate_keys, file_flags);
  if (slot_size != nullptr) *slot_size = static_cast<uint16_t>(slot > 0xFFFF ? 0xFFFF : slot);
  return static_cast<uint16_t>(moldar::engine::DataSlotsPerPage(page_size, slot));
}
