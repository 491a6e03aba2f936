// Whether a type manager is on the machine, whether it runs, and which version it is: the
// installation of the type manager takes a different road for each answer.
#pragma once

#include <cstdint>

// The detection results (TYX_ABSENT ...) and ClassifyTyxVersion.
#include "setup/core/install_rules.h"

extern int16_t TyxDetectResult;  // the last detection's result
extern int16_t TyxRunning;       // the type manager answered the last detection's first binding
extern int16_t TyxWasRunning;    // it was running when the options step ran
extern uint32_t TyxDriverSize;   // size of its system driver, as last found

int16_t DetectTyx(int16_t* running);
int IsTyxDriverConfigured();  // SYSTEM.INI [boot] SYSTEM.DRV is tyxsys.drv
int ReadTyxIniVersion(int* major, int* minor);
int FindTyxDriver();  // sets TyxDriverSize
int VersionFromDriverSize(int* major, int* minor);
