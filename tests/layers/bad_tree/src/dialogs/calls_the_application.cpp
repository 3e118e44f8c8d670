// A dialog that reaches up into the application: the layer check must name it.
#include "app/app_commands.h"
