/*
 * Builds a BufferWindow over the open file's data or key buffer, hands its ownership to the
 * program and returns a plain pointer to it.
 */
#include "views/buffer_window_commands.h"

#include <memory>

#include "platform/ui/program.h"
#include "record/keyed_file.h"
#include "views/buffer_window.h"
#include "views/help_contexts.h"
#include "views/name_part.h"

namespace moldar::views {

BufferWindow* OpenDataBufferWindow(ui::Program& program, record::KeyedFile& file) {
  // A null buffer is given length 0, so the window opens at its smallest height.
  auto window = std::make_unique<BufferWindow>("Data Buffer: " + TitleNamePart(file.Name()), file.DataBuffer(),
                                               file.DataBuffer() != nullptr ? file.DataBufferSize() : 0,
                                               file.DataLengthPointer());
  window->help_ctx = kDataBufferHelpContext;
  return program.InsertWindow(std::move(window));
}

BufferWindow* OpenKeyBufferWindow(ui::Program& program, record::KeyedFile& file) {
  // The null data length makes PaneByteEdited return at once, so typing here changes key bytes and
  // no length.
  auto window = std::make_unique<BufferWindow>("Key Buffer: " + TitleNamePart(file.Name()), file.KeyBuffer(),
                                               file.KeyBuffer() != nullptr ? file.LongestKey() : 0, nullptr);
  window->help_ctx = kKeyBufferHelpContext;
  return program.InsertWindow(std::move(window));
}

}  // namespace moldar::views
