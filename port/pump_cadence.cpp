#include "port/pump_cadence.h"

void PumpCadenceRestart(PumpCadence* cadence) { *cadence = PumpCadence{}; }

bool PumpIsDue(PumpCadence* cadence, uint32_t now)
{
    // Unsigned difference: right across the counter's wrap.
    if (cadence->looked && now - cadence->lastLook < PUMP_INTERVAL_MS)
        return false;
    cadence->looked = true;
    cadence->lastLook = now;
    return true;
}
