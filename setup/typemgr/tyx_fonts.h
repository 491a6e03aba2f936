// The four fonts the viewer needs in the type manager: two Type 1 base fonts and two
// multi-axis fonts. The install script delivers their files into the destination
// directory (outlines in it, metrics in its subdirectory PFM); from there they are moved
// into the type manager's font directories, registered with a running type manager and
// recorded in TYX.INI, so that a type manager started later finds them too. Two older
// multi-axis fonts that the new ones replace are removed.
#pragma once

#include <windows.h>

#include "setup/core/plan/tyx_roads.h"

#include <cstdint>

enum : uint16_t {
    FONT_TYPE1 = 0x0100,
    FONT_VV = 0x0200
};

constexpr int TYX_FONT_COUNT = TYX_FONT_TOTAL;  // the fonts of TYX_FONT_FILES
constexpr int TYX_FONT_DIR_SIZE = 41;  // 40 characters

// The first three fields are the record TyxAddFont receives: keep them first and in order.
struct TyxFontRecord {
    char menuName[32];  // also the font's key in TYX.INI
    char postScriptName[64];
    uint16_t fontType;
    char pfmFile[13];
    char pfbFile[13];
    char vvvFile[13];        // empty for Type 1 fonts
    int16_t enumerated;      // the running type manager lists it already
    int16_t alreadyPresent;  // its files lay in the destination before this run's delivery
    int16_t placed;          // its files are in their final place; register it
};

void ReadValidFontDirs();
int ProbeWritableDir(const char* directory);
// Makes Windows write its cached copy of the INI file, then commits the file to disk.
void FlushProfile(const char* path);
void MarkDeliveredFonts();
void MarkEnumeratedFonts();
int HasOldVVFonts();
void RemoveOldVVFonts();
// all = 0: the multi-axis fonts only.
int InstallFonts(int all);
int MoveFontFiles(TyxFontRecord* font, const char* destination, const char* outlineDir,
                  const char* metricsDir);
int RegisterFont(TyxFontRecord* font, const char* outlineDir, const char* metricsDir);
int16_t CALLBACK PCFONTENUMERATOR(int16_t, int16_t, const char* postScriptName, uint16_t flags,
                                  int16_t, int16_t);

// Paths of the installer's INI files in the Windows directory (260 characters).
void TyxIniPath(char* out);
void SystemIniPath(char* out);
// directory, a backslash unless it is empty or ends in one, and name; 0 when it does not
// fit in 260 characters (out is then empty).
int JoinTyxPath(char* out, const char* directory, const char* name);

// Copies source to target (with source's date and time when keepTime is set), then
// deletes source; 1, or 0 with source kept and the target as it was. The copy takes the
// target's place only once complete.
int MoveTyxFile(const char* source, const char* target, int keepTime);

// The state of one run back to its start (fonts' flags, counts, directories).
void ResetTyxFontState();
