// Feeds arbitrary bytes to the setup-file reader: it must never read
// outside the bytes, and what it keeps must obey the field limits.
#include <cstdint>
#include <cstdlib>

#include "app/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  moldar::app::SetupData settings;
  moldar::app::DecodeSetup(std::span(data, size), settings);
  if (settings.default_extension.size() > 3) std::abort();
  if (settings.output_device.size() > 79) std::abort();
  for (char c : settings.default_extension + settings.output_device) {
    auto b = static_cast<uint8_t>(c);
    if (b <= 32 || b >= 127 || (b >= 'a' && b <= 'z') || c == '/' || c == '\\' || c == '.') std::abort();
  }
  // What was read writes back as a record of the fixed size.
  if (moldar::app::EncodeSetup(settings).size() != moldar::app::kSetupFileSize) std::abort();
  return 0;
}
