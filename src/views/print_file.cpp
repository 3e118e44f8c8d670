/*
 * Holds the program-wide pointer to the current print target; null stands for the discarding one.
 */
#include "views/print_file.h"

namespace moldar::views {
namespace {

PrintFile* g_bound = nullptr;

DiscardPrintFile& Discard() {
  static DiscardPrintFile discard;
  return discard;
}

}  // namespace

PrintFile& CurrentPrintFile() { return g_bound != nullptr ? *g_bound : Discard(); }

void SetPrintFile(PrintFile* file) { g_bound = file; }

ScopedPrintFile::ScopedPrintFile(PrintFile& file) : previous_(g_bound) { g_bound = &file; }

// Nested scopes must end in reverse order, since each restores the pointer it found.
ScopedPrintFile::~ScopedPrintFile() { g_bound = previous_; }

}  // namespace moldar::views
