// The type manager's part of the setup process's state: what detection found, the fonts
// and their directories, and how far the installation of the type manager got. One copy,
// TyxRun; ResetTyxInstallState (tyx_install.h) brings it back to its start.
#pragma once

#include <cstdint>

#include "setup/typemgr/tyx_fonts.h"

struct TyxRunState {
    int16_t TyxDetectResult;  // the last detection's result
    int16_t TyxRunning;       // the type manager answered the last detection's first binding
    int16_t TyxWasRunning;    // it was running when the options step ran
    uint32_t TyxDriverSize;   // size of its system driver, as last found

    TyxFontRecord TyxFonts[TYX_FONT_COUNT];  // the four fonts (tyx_fonts.h)
    int16_t DeliveredFontCount;
    char ValidPfbDir[TYX_FONT_DIR_SIZE];
    char ValidPfmDir[TYX_FONT_DIR_SIZE];

    int16_t PrivateTyx;            // setup installs the type manager itself
    int16_t TyxInstallResult = 1;  // pass 0's result, returned again in pass 1
    int16_t DropTyx16Library = 1;  // delete the older library from the system directory
    int16_t TyxFilesDelivered;     // library and driver were delivered in pass 0
    int16_t TyxFilesPlaced;        // library and driver are in the system directory
    int16_t KeepFontCache;         // TYX.INI had a FontCache of 256 or more (not fresh)
    int16_t KeepSynonymPSBegin;    // TYX.INI had a SynonymPSBegin value
    char TyxLanguageCode[4];
    // The restart call RestartForTyx makes: ExitWindows with the restart code
    // (RestartWindows); 0 when an application refused. Tests set their own.
    int (*TyxRestartWindows)();
};
extern TyxRunState TyxRun;
