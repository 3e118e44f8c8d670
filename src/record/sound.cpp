#include "record/sound.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace moldar::record {
namespace {

// Lateness of a wake-up in nanoseconds, as CalibrateDelay measured it.
long g_lateness_ns = 0;

BellHandler& Bell() {
  static BellHandler handler;
  return handler;
}

timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

long long ToNs(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

timespec FromNs(long long ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000LL);
  t.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return t;
}

void SleepUntil(long long deadline_ns) {
  const timespec deadline = FromNs(deadline_ns);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void DefaultBell() {
  if (isatty(STDERR_FILENO)) {
    const char bel = '\a';
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, &bel, 1);
  }
}

}  // namespace

uint32_t CalibrateDelay() {
  constexpr int kSamples = 5;
  long long total = 0;
  for (int i = 0; i < kSamples; ++i) {
    const long long deadline = ToNs(Now()) + 1000000LL;
    SleepUntil(deadline);
    total += ToNs(Now()) - deadline;
  }
  long lateness = static_cast<long>(total / kSamples);
  // More than half a unit is a busy machine rather than the timer; waking
  // that much earlier would cut waits short.
  if (lateness < 0) lateness = 0;
  if (lateness > 500000) lateness = 500000;
  g_lateness_ns = lateness;
  return static_cast<uint32_t>(lateness / 1000);
}

void Delay(uint16_t units) {
  if (units == 0) return;
  const long long start = ToNs(Now());
  const long long deadline = start + static_cast<long long>(units) * 1000000LL;
  // Wake up early by the measured lateness, so that the thread runs again
  // at the deadline rather than after it.
  SleepUntil(deadline - g_lateness_ns);
}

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
