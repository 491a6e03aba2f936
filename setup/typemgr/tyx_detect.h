// Whether a type manager is on the machine, whether it runs, and which version it is: the
// installation of the type manager takes a different road for each answer.
#pragma once

#include <cstdint>

// The detection results (TYX_ABSENT ...) and ClassifyTyxVersion.
#include "setup/core/plan/install_rules.h"
#include "setup/typemgr/tyx_state.h"

// The installed type manager's state; running: whether it is loaded; the version found, when
// asked for (0.0 when none is known).
int16_t DetectTyx(int16_t* running, int* versionMajor = nullptr, int* versionMinor = nullptr);
int IsTyxDriverConfigured();  // SYSTEM.INI [boot] SYSTEM.DRV is tyxsys.drv
int ReadTyxIniVersion(int* major, int* minor);
int FindTyxDriver();  // sets TyxDriverSize
int VersionFromDriverSize(int* major, int* minor);
