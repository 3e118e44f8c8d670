// moldar-make-demo: writes the demo customer file.
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/demo_file.h"
#include "record/status_text.h"

namespace {

// A request for help prints this to stdout with exit code 0; a wrong command line prints it to
// stderr with exit code 2.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: moldar-make-demo [--force] <path>\n"
               "Creates a record-manager file of %d demo customers at <path>.\n"
               "An existing file is left alone unless --force is given.\n",
               moldar::demo::kDemoRecordCount);
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  const char* path = nullptr;
  // Arguments are handled in order and the first one that ends the run decides: "a b --help" fails
  // at b and never reaches the help. The --force option may stand before or after the path.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--force") == 0) {
      force = true;
    } else if (argv[i][0] == '-' || path != nullptr) {
      Usage(stderr);
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) {
    Usage(stderr);
    return 2;
  }
  std::string step;
  const int16_t status = moldar::demo::MakeDemoFile(path, moldar::demo::kDemoRecordCount, force, &step);
  if (status != 0) {
    // Building a std::string gives %s the terminated text it needs.
    const std::string text(moldar::record::StatusText(status));
    std::fprintf(stderr, "moldar-make-demo: %s: %s: %s (status %d)\n", path, step.c_str(), text.c_str(), status);
    return 1;
  }
  std::printf("%s: %d records\n", path, moldar::demo::kDemoRecordCount);
  return 0;
}
