// The type manager's installation, run at the end of each installation pass. When the
// type manager's own installer was requested, only the viewer's multi-axis fonts are
// delivered and registered. Otherwise setup installs a private type manager: pass 0
// detects what is there and delivers library, driver, configuration and fonts into the
// destination directory, writes TYX.INI and, on a machine without a type manager, makes
// its driver the Windows system driver; pass 1 moves library and driver into the system
// directory and restarts Windows so that the driver loads.
#pragma once

#include <cstdint>

#include "setup/typemgr/tyx_state.h"

// requested: TyxRequested; admin: AdminInstall (which RemoveTyx16Library reads); language:
// the chosen language's three-letter code; lastPass: 0 in pass 0, 1 in pass 1. 1 to go
// on, 0 to stop the installation with failure.
int TyxInstallPass(int16_t requested, int16_t admin, const char* language, int16_t lastPass);

int InstallPrivateTyx(int fresh);
int InstallTyxFontsOnly();
int DeliverTyxFiles();
int PlaceTyxFiles();
int MergeTyxConfig(int full);
void RemoveTyx16Library();
void ChainTyxDriver();
int AskTyxPartialUpdate();    // 1 for OK
int ReportTyxUnidentified();  // 0
// Returns once Windows accepted the restart (in practice Windows restarts); unattended,
// also after the first refusal, which nobody is there to resolve.
void RestartForTyx();

// The state of one run back to its start, fonts included.
void ResetTyxInstallState();
