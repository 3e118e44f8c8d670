// The sound-and-delay unit: a calibrated wait of about a millisecond per
// unit, a tone and the beep of the error dialog.
//
// One delay unit is one millisecond of the monotonic clock. Waits sleep;
// they never spin. The sound itself is the terminal's bell: the
// application installs the routine that rings it with SetBellHandler.
#pragma once

#include <cstdint>
#include <functional>

namespace moldar::record {

// Measures what one delay unit lasts on this machine, over ten units, and
// returns it in microseconds (1000 and a little more on an idle machine).
// Run once at start-up. Delay waits on the monotonic clock, so its units
// stay milliseconds whatever this finds.
uint32_t CalibrateDelay();

// Waits `units` milliseconds; 0 returns at once.
void Delay(uint16_t units);

// A tone of `frequency` hertz for `duration` delay units. Frequencies of 18
// and below are inaudible: the duration is waited in silence. Otherwise the
// bell rings and the duration is waited.
void Tone(uint16_t frequency, uint16_t duration);

// Tone(800, 75).
void Beep();

// The routine that rings the bell. An empty handler restores the default,
// which writes BEL to standard error when that is a terminal.
using BellHandler = std::function<void()>;
void SetBellHandler(BellHandler handler);

}  // namespace moldar::record
