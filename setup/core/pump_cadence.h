// How often the copy looks at setup's message queue between its blocks. Every look is a
// round trip to the window system (under Wine, to its server: about 10,000 of them took a
// second of a 52 MB installation), while a block takes a few microseconds. The copy looks
// at a member's first block and then whenever PUMP_INTERVAL_MS have passed since the last
// look, so Cancel and the dialog's painting still answer within that time.
#pragma once

#include <cstdint>

constexpr uint32_t PUMP_INTERVAL_MS = 50;

struct PumpCadence {
    bool looked = false;    // since the member began
    uint32_t lastLook = 0;  // millisecond tick of the last look
};

// Starts a member: its first block looks.
void PumpCadenceRestart(PumpCadence* cadence);

// Whether the block at millisecond tick `now` (a counter that wraps round) looks at the
// queue; a look is recorded.
bool PumpIsDue(PumpCadence* cadence, uint32_t now);
