// The type manager's installation, at the end of each installation pass as the plan lists
// it. When the type manager's own installer was requested, only the viewer's multi-axis
// fonts are delivered and registered. Otherwise setup installs a private type manager on
// the road its detection (before the plan) chose: pass 0 delivers library, driver,
// configuration and fonts into the destination directory, writes TYX.INI and, on a
// machine without a type manager, makes its driver the Windows system driver; pass 1
// moves library and driver into the system directory and restarts Windows so that the
// driver loads.
#pragma once

#include <cstdint>

#include "setup/core/plan/tyx_roads.h"
#include "setup/typemgr/tyx_state.h"

// The installation as the plan lists it. BeginTyxInstallation starts the first pass:
// requested: TyxRequested (no road, only the multi-axis fonts); road: the detected one;
// language: the chosen language's three-letter code. The files of its sections are the
// plan's file actions; EndTyxSection notes a section delivered (0 after a cancel, with its
// message), FailTyxSection shows the message of a section whose file failed.
// CarryOutTyxStep carries out one step of the road (TYX_STEP_PLACE in the second pass);
// 0 stops the installation. EndTyxInstallation ends the first pass.
void BeginTyxInstallation(int16_t requested, TyxRoad road, const char* language);
int EndTyxSection(int sectionId);
void FailTyxSection(int sectionId);
int CarryOutTyxStep(TyxStep step, TyxRoad road);
void EndTyxInstallation(TyxRoad road);

int PlaceTyxFiles();
int MergeTyxConfig(int full);  // the template delivered by [TyxCnfFile] into TYX.INI
void RemoveTyx16Library();
void ChainTyxDriver();
int AskTyxPartialUpdate();    // 1 for OK
int ReportTyxUnidentified();  // 0
// Returns once Windows accepted the restart (in practice Windows restarts); unattended,
// also after the first refusal, which nobody is there to resolve.
void RestartForTyx();

// The state of one run back to its start, fonts included.
void ResetTyxInstallState();
