// The application reaches the terminal through the windowing layer: allowed.
#include "platform/ui/program.h"
