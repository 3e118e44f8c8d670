// Commands 141 (Data Buffer) and 142 (Key Buffer): each opens a new buffer
// window on the open file's data or key buffer. Any number may be open; all
// of them show the same memory. The windows must be closed before the file
// object releases its buffers (closing the file closes every window).
#pragma once

namespace moldar::record {
class KeyedFile;
}

namespace moldar::ui {
class Program;
}

namespace moldar::views {

class BufferWindow;

// "Data Buffer: <name>" over the whole data buffer (its size, not the data
// length), extending the file's data length when a byte past it is typed.
BufferWindow* OpenDataBufferWindow(ui::Program& program, record::KeyedFile& file);
// "Key Buffer: <name>" over the key buffer (the longest key's length).
BufferWindow* OpenKeyBufferWindow(ui::Program& program, record::KeyedFile& file);

}  // namespace moldar::views
