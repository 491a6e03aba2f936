// The installation run of the viewer product: destination, personalization, progress
// dialog, then the selected sections of the install script in two passes, with the
// Program Manager items, the document association and the type manager's step.
#pragma once

#include "setup/core/plan.h"

struct SetupRecord;

// What setup's planner reads besides the script: the payload's directory (the payload open)
// and the language library's strings (the library loaded).
PlanSources InstallerPlanSources(const ScriptReader& reader);

// The plan of this installation, from the script, the payload's directory, the language
// library's strings, the answers given (Globals) and the machine's state, the type manager
// detected; false when the planner refuses the destination.
bool PlanInstallation(const ScriptReader& reader, Plan* plan);

// Called once by the main window. 1 when both passes ran to their end; 0 when the user
// declined a dialog or cancelled, or a step failed (it has shown its message).
int RunInstallation(SetupRecord* record);
