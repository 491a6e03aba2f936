// The state file through which an installation spans a Windows restart, and the run= line
// of WIN.INI that starts setup again afterwards.
#pragma once

#include <windows.h>

#include <cstdint>

struct SetupRecord;

int16_t ReadRebootState(HINSTANCE instance);
int LoadSavedChoices(SetupRecord* record);
void RemoveSelfFromRun(HINSTANCE instance);
int RestartWindows();

// The run= value with every token equal to `program` (ignoring case) removed, the rest
// joined by single blanks. Tokens are separated by blanks and commas.
void RemoveProgramFromRunLine(const char* run, const char* program, char* out, int size);
