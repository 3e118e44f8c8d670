/*
 * Waits by sleeping and rings a replaceable bell, whose handler sits in one function-local static
 * reached through Bell().
 */
#include "record/sound.h"

#include <unistd.h>

#include <utility>

#include "platform/sys/clock.h"

namespace moldar::record {
namespace {

BellHandler& Bell() {
  static BellHandler handler;
  return handler;
}

void DefaultBell() {
  if (isatty(STDERR_FILENO)) {
    const char bel = '\a';
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, &bel, 1);
  }
}

}  // namespace

// Ten sleeps that take 11 ms in all give 11 * 1000 / 10 = 1100. The result is only returned; Delay
// does not use it.
uint32_t CalibrateDelay() {
  constexpr uint32_t kUnits = 10;
  const uint64_t start = sys::MonotonicMs();
  for (uint32_t i = 0; i < kUnits; ++i) sys::SleepMs(1);
  return static_cast<uint32_t>((sys::MonotonicMs() - start) * 1000 / kUnits);
}

void Delay(uint16_t units) { sys::SleepMs(units); }

// The duration is waited whether or not the bell rang.
void Tone(uint16_t frequency, uint16_t duration) {
  if (frequency > 18) {
    BellHandler& bell = Bell();
    if (bell)
      bell();
    else
      DefaultBell();
  }
  Delay(duration);
}

void Beep() { Tone(800, 75); }

void SetBellHandler(BellHandler handler) { Bell() = std::move(handler); }

}  // namespace moldar::record
