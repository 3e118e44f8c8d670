// The print target the windows write their printouts to.
//
// One PrintFile is current for the whole program. The print command binds
// it to the output device for the length of one print (SetPrintFile), sends
// cmPrintView to the window in front, and binds it back afterwards; between
// prints the current print file discards everything, so nothing a view
// writes ever reaches the terminal the program draws on. Views only write;
// opening, flushing and closing the device are the print command's.
#pragma once

#include <string_view>

namespace moldar::views {

class PrintFile {
 public:
  virtual ~PrintFile() = default;
  // Writes `cp437Bytes` as they are, then the line end CR LF. False when
  // the write failed (or was cancelled); a writer stops at its first
  // failed write.
  virtual bool WriteLine(std::string_view cp437_bytes) = 0;
};

// Accepts every line and keeps none.
class DiscardPrintFile final : public PrintFile {
 public:
  bool WriteLine(std::string_view) override { return true; }
};

// The print file views write to now: the one bound by SetPrintFile, or a
// program-wide DiscardPrintFile when none is.
PrintFile& CurrentPrintFile();
// Binds `file` (not owned; it must outlive the binding). nullptr binds the
// discarding one again.
void SetPrintFile(PrintFile* file);

// Binds a print file for the life of the object and puts the previous one
// back afterwards.
class ScopedPrintFile {
 public:
  explicit ScopedPrintFile(PrintFile& file);
  ~ScopedPrintFile();
  ScopedPrintFile(const ScopedPrintFile&) = delete;
  ScopedPrintFile& operator=(const ScopedPrintFile&) = delete;

 private:
  PrintFile* previous_;
};

}  // namespace moldar::views
