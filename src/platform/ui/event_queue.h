// A first-in first-out queue of events put by views (PutEvent) and taken by
// the program's GetEvent before anything from the terminal.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/ui/event.h"

namespace moldar::ui {

class EventQueue {
 public:
  static constexpr size_t kDefaultCapacity = 64;
  explicit EventQueue(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // False (and the event dropped) when the queue is full.
  bool Put(const Event& event);
  // False when empty.
  bool Get(Event& event);
  bool Empty() const { return events_.empty(); }
  size_t Size() const { return events_.size(); }
  void Clear() { events_.clear(); }

 private:
  size_t capacity_;
  std::deque<Event> events_;
};

}  // namespace moldar::ui
