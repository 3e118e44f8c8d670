/*
 * Keeps events in arrival order up to a set capacity; when full, the new event is refused.
 */
#include "platform/ui/event_queue.h"

namespace moldar::ui {

bool EventQueue::Put(const Event& event) {
  if (events_.size() >= capacity_) return false;
  events_.push_back(event);
  return true;
}

bool EventQueue::Get(Event& event) {
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

}  // namespace moldar::ui
