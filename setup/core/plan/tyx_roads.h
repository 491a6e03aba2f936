// The private type manager's installation, road by road, as steps in order with the files
// and settings they touch: the planner lists them and the installer carries them out.
#pragma once

#include <string>
#include <vector>

#include <cstddef>

#include "setup/core/plan/install_rules.h"

// The files the installation delivers, moves, merges and removes, and the INI files and
// sections it writes.
extern const char TYX_LIBRARY_FILE[];      // "TYX32.NDL", placed in the system directory
extern const char TYX_DRIVER_FILE[];       // "TYXSYS.DRV", placed likewise
extern const char TYX_OLD_LIBRARY_FILE[];  // "TYX16.DLL", removed from the system directory
extern const char TYX_TEMPLATE_FILE[];     // "TYX.CNF", merged into TYX.INI, then deleted
extern const char TYX_DRIVER_NAME[];       // "tyxsys.drv", chained in SYSTEM.INI [boot]
extern const char TYX_INI_FILE[];          // "TYX.INI" in the Windows directory
extern const char TYX_SETTINGS_SECTION[];  // "Settings"
extern const char TYX_FONTS_SECTION[];     // "Fonts", every registered font's line
extern const char TYX_VVFONTS_SECTION[];   // "VVFonts", a multi-axis font's second line

// The four fonts the viewer needs: their key in TYX.INI (the menu name), the name the type
// manager lists them by, and their files (outline .PFB, metrics .PFM, and for a multi-axis
// font its .VVV; "" otherwise).
struct TyxFontFiles {
    const char* menuName;
    const char* postScriptName;
    int multiAxis;
    const char* pfmFile;
    const char* pfbFile;
    const char* vvvFile;
};
constexpr int TYX_FONT_TOTAL = 4;
extern const TyxFontFiles TYX_FONT_FILES[TYX_FONT_TOTAL];

enum TyxStep {
    TYX_STEP_SETTINGS = 0,         // TYX.INI [Settings], the keys of TyxSettingKeys
    TYX_STEP_ASK_UPDATE,           // the partial-update question; "no" ends the run
    TYX_STEP_DELIVER_LIBRARY,      // [TyxDllAndDrv]: library and driver into the destination
    TYX_STEP_DROP_OLD_LIBRARY,     // TYX16.DLL from the system directory (not on a network node)
    TYX_STEP_BASE_FONTS,           // [Tyx30Fonts]
    TYX_STEP_REMOVE_OLD_FONTS,     // older multi-axis fonts named in TYX.INI [VVFonts]
    TYX_STEP_MERGE_TEMPLATE,       // [TyxCnfFile]: TYX.CNF merged into TYX.INI
    TYX_STEP_INSTALL_FONTS,        // the delivered fonts moved and registered
    TYX_STEP_CHAIN_DRIVER,         // SYSTEM.INI [boot]: the driver in front of the system's
    TYX_STEP_REPORT_UNIDENTIFIED,  // the version is unknown: said, and the run ends
    TYX_STEP_FAIL,                 // a detection result no road knows: the run ends
    TYX_STEP_PLACE,  // the second pass: library and driver into the system directory, restart
};
constexpr int TYX_STEP_MAX = 10;

// The road's steps in order; returns their number (room for TYX_STEP_MAX).
int TyxRoadSteps(TyxRoad road, TyxStep* steps);

// The keys of TYX.INI [Settings] that the road's settings step writes, in order, ending in
// NULL: Private on every road; TyxIcon, TmpDir, TmpCount, QLCDir and LanguageCode on the
// roads that install the type manager itself (TmpDir and QLCDir only where TYX.INI names no
// usable directory, LanguageCode only by TyxLanguageCodeNeeded); TYX and FontCache on the
// fresh road.
const char* const* TyxSettingKeys(TyxRoad road);

// Whether the road installs the type manager itself (library, driver, full settings), as
// every road does but the fonts-only one.
int TyxRoadIsFull(TyxRoad road);

// LanguageCode is written unless the chosen language is Windows' own; "enu" and "eng"
// count as the same. Compared without regard to case.
int TyxLanguageCodeNeeded(const char* windowsLanguage, const char* code);

// Whether a key of the configuration template is merged into TYX.INI: the fonts-only road
// leaves TYX and Version alone, and FontCache and SynonymPSBegin stay where TYX.INI keeps
// its own.
int TyxTemplateKeyMerged(const char* key, int full, int keepFontCache, int keepSynonymPSBegin);

// The settings that the configuration template's text merges into tyxIni on a machine
// without TYX.INI settings of its own, in the plan's form ("FILE [section] key=value", or
// "FILE [section] key deleted" for an empty value): every merged key of the sections its
// [Touch] names.
std::vector<std::string> TyxTemplateSettings(const std::string& text, const std::string& tyxIni,
                                             int full);

// The name a delivered file takes in the system directory: a network node's library is
// the ".DLL" of the ".NDL". out holds size bytes; 0 when the name does not fit.
int TyxPlacedName(const char* name, int networkNode, char* out, size_t size);
