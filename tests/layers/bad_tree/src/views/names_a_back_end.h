// A view that names a terminal back end: the layer check must name it.
#pragma once
#include <platform/term/ncurses_terminal.h>
