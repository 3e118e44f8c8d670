// The record layer showing a dialog itself: the layer check must name it.
// The operating-system services below it stay allowed.
#include "platform/sys/clock.h"
#include "platform/ui/dialog.h"
