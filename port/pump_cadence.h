// How often a long piece of work (setup's copy between its blocks, the decompressor's
// decoding between the engine's yield calls) looks at the program's message queue. Every
// look is a round trip to the window system (under Wine, to its server: about 10,000 of
// them took a second of a 52 MB installation), while the work between two chances to look
// takes microseconds. The work looks at its first chance and then whenever
// PUMP_INTERVAL_MS have passed since the last look, so Cancel and the dialog's painting
// still answer within that time.
#pragma once

#include <cstdint>

constexpr uint32_t PUMP_INTERVAL_MS = 50;

struct PumpCadence {
    bool looked = false;    // since the piece of work began
    uint32_t lastLook = 0;  // millisecond tick of the last look
};

// Starts a piece of work (a member): its first chance looks.
void PumpCadenceRestart(PumpCadence* cadence);

// Whether the chance at millisecond tick `now` (a counter that wraps round) looks at the
// queue; a look is recorded.
bool PumpIsDue(PumpCadence* cadence, uint32_t now);
