// The Search command: finds the next record whose field (by the file's
// record layout) equals a value, contains a text, or lies in a range,
// along the current key path or in physical order. A small window counts
// the records read; Esc stops the search. When no record matches, or the
// search is stopped, the record it started from is read again.
#pragma once

namespace moldar::record {
class KeyedFile;
}

namespace moldar::ui {
class Program;
}

namespace moldar::views {

void SearchCommand(ui::Program& program, record::KeyedFile& file);

}  // namespace moldar::views
