#include "views/buffer_window_commands.h"

#include "platform/ui/program.h"
#include "record/keyed_file.h"
#include "views/buffer_window.h"
#include "views/name_part.h"

namespace moldar::views {

BufferWindow* OpenDataBufferWindow(ui::Program& program, record::KeyedFile& file) {
  auto* window = new BufferWindow("Data Buffer: " + TitleNamePart(file.Name()), file.DataBuffer(),
                                  file.DataBuffer() != nullptr ? file.DataBufferSize() : 0, file.DataLengthPointer());
  return static_cast<BufferWindow*>(program.InsertWindow(window));
}

BufferWindow* OpenKeyBufferWindow(ui::Program& program, record::KeyedFile& file) {
  auto* window = new BufferWindow("Key Buffer: " + TitleNamePart(file.Name()), file.KeyBuffer(),
                                  file.KeyBuffer() != nullptr ? file.LongestKey() : 0, nullptr);
  return static_cast<BufferWindow*>(program.InsertWindow(window));
}

}  // namespace moldar::views
