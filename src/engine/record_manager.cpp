// The public entry point.
#include "record_manager.h"

#include "engine/engine.h"
#include "engine/status_detail.h"

extern "C" __attribute__((visibility("default"))) int16_t RecordManagerCall(int16_t operation, void* positionBlock,
                                                                            void* dataBuffer, uint16_t* dataLength,
                                                                            void* keyBuffer, uint8_t keyLength,
                                                                            int16_t keyNumber) {
  moldar::engine::CallArgs a;
  a.operation = operation;
  a.position_block = positionBlock;
  a.data = static_cast<uint8_t*>(dataBuffer);
  a.data_length = dataLength;
  a.key = static_cast<uint8_t*>(keyBuffer);
  a.key_length = keyLength;
  a.key_number = keyNumber;
  try {
    return moldar::engine::Engine::Get().Call(a);
  } catch (...) {
    // Nothing the engine does throws but for memory (a status already);
    // whatever else might is kept from the caller all the same.
    return RM_STATUS_UNRECOVERABLE;
  }
}

extern "C" __attribute__((visibility("default"))) int RecordManagerStatusDetail(char* text, size_t size) {
  return moldar::engine::CopyStatusDetail(text, size);
}
