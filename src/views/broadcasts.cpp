/*
 * Starts the buffers-changed broadcast at the running program instead of at a single window.
 */
#include "views/broadcasts.h"

#include "platform/ui/event.h"
#include "platform/ui/program.h"

namespace moldar::views {

void BroadcastBuffersChanged(void* sender) {
  ui::Message(ui::Program::Current(), ui::EventKind::kBroadcast, cmBuffersChanged, sender);
}

}  // namespace moldar::views
