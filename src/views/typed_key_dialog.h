// The Typed Key command: a dialog with one line per segment of the current
// key path, each taking a value in the segment's own type (an integer as
// 1072, a date as 1999-12-31, text as text). OK fills the key buffer with
// those values, so that Get Equal and the other key reads need no hex; a
// value a segment cannot hold gets a message and leaves the key buffer as
// it was.
#pragma once

#include <string>
#include <vector>

namespace moldar::record {
class KeyedFile;
}

namespace moldar::ui {
class Program;
}

namespace moldar::views {

// Writes one value per segment of the current key into the key buffer;
// "" when done, otherwise why nothing changed.
std::string FillKeyBuffer(record::KeyedFile& file, const std::vector<std::string>& values);
// The values the key buffer holds now, one per segment of the current key.
std::vector<std::string> KeyBufferValues(const record::KeyedFile& file);

// Runs the dialog on the file's current key path.
void TypedKeyCommand(ui::Program& program, record::KeyedFile& file);

}  // namespace moldar::views
