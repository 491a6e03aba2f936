// SETUP.EXE /repair=RECORD: what the installation recorded in RECORD left and is now missing
// or damaged, put back from the installer's own payload. The repair is planned in setup/core
// (the planner setuppack repair shares), written ahead as a run of the record ("repair") and
// carried out by setup's executor of the installation's actions. What was put back and what
// was kept, and why, goes to the run's log of JSON lines (UNINSTAL.LOG in the temporary
// directory, or /log=).
#pragma once

// The exit codes are the installation's (EXIT_INSTALLED 0 repaired, or nothing needed it;
// EXIT_NOTHING_CHANGED 1 refused or declined before anything changed; EXIT_FAILED 2 failed
// part-way, running it again finishes).
//
// Refused while the viewer runs, and with the reason refusal when that is given (a command
// line that names no record). With asks, the texts come from the language library (taken
// out of the installer's own payload, in the installation's language): the list of what
// will be put back and of what is kept as the person changed it is shown and the person
// asked once (declining changes nothing), the repair runs in the installer's progress
// dialog, and the outcome is shown at the end; without, no window waits for anyone.
int RunRepair(const char* record, const char* log, bool viewerRunning, bool asks,
              const char* refusal = nullptr);
