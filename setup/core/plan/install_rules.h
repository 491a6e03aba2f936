// The installation run's decisions that need no Windows: which steps a pass takes and in
// which order, where a destination text points, which file of a section is personalized,
// which files the replace question guards and which road the type manager's installation
// takes. The installer carries them out; setuppack's plan reports them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup/core/formats/script.h"

// The directories of the destination tokens, in the order of DestinationTokens.
typedef const char* const InstallDirectories[DEST_RELATIVE];

// A name without a directory or a drive that is a step of a path (IsPathStep): not empty
// and not made of dots and blanks alone ("." included).
int IsPlainFileName(const char* name);

// A path below a directory: a backslash first, no drive and every part between its
// separators a step of a path (IsPathStep).
int IsContainedRelativePath(const char* path);

// Where a destination text points: the token's directory, or for any other text the
// directory below the destination (RelativeDestination). Returns the token index, or
// DEST_RELATIVE for a relative directory that the installer then makes; -1 when the text
// is refused (too long, climbing out of the destination or naming a drive), out then
// holds the path to name in the message.
int ResolveDestinationText(const char* text, InstallDirectories directories, char* out,
                           size_t size);

// A deletion's search pattern: the directory, a backslash and the pattern, upper-cased.
int DeletionPatternPath(const char* directory, const char* pattern, char* out, size_t size);

// The replace question guards the files that go into the Windows, system, outline-font
// and metrics directories, when the file there is not empty and newer than the member.
int TokenAsksReplace(int token);

// setup's string that names a section's personalized file, or 0 when the section has
// none: the viewer's program (another one unless ViewerVersion is "Baseline") and the
// search plug-in's library.
unsigned PersonalizedFileString(int sectionId, const char* viewerVersion);

// Texts of setup's own strings that the installation's rules use, for code without
// setup's resources; "" for another number.
const char* SetupRuleString(unsigned number);

// A component the script marks absent: GroupTotalBytes of 0 or less, or none.
int ScriptSectionAbsent(const ScriptReader* reader, int sectionId);

// The selection at the start of the run and the components the destination dialog then
// leaves out; the personalization is asked when the viewer or search plug-in is selected.
unsigned StartSelection();
unsigned DestinationDialogSelection(unsigned selection);
int AsksPersonalization(unsigned selection);

// The steps of one installation pass, in order.
enum {
    STEP_SECTION = 0,   // section, sectionPass
    STEP_PROGMAN_ITEM,  // item: PROGMAN_PROGRAM_ITEM or PROGMAN_README_ITEM
    STEP_ASSOCIATION,   // the document association in WIN.INI
    STEP_TYPE_MANAGER,  // the type manager's step of this pass
};
struct InstallStep {
    int kind;
    int section;
    int sectionPass;
    int item;
    int clearsStatus;  // the status line is emptied after the step
};
constexpr int INSTALL_STEP_MAX = 16;
// Fills steps (room for INSTALL_STEP_MAX) and returns their number.
int InstallPassSteps(unsigned selection, int printDriverAbsent, int searchAbsent, int pass,
                     InstallStep* steps);

// Type-manager versions, as detection classifies them.
enum : int16_t {
    TYX_ABSENT = 1,        // none installed (or version 0)
    TYX_UNIDENTIFIED = 2,  // installed, version unknown
    TYX_BEFORE_260 = 3,
    TYX_260 = 4,  // 2.60 to 2.99
    TYX_300 = 5,
    TYX_301 = 6,    // the version setup delivers
    TYX_LATER = 7,  // 3.02 and later, 4.x, ...
};
// Versions are a major number and a minor number in hundredths: 3.01 is 3 and 1.
int16_t ClassifyTyxVersion(int major, int minor);
// A TYX.INI version text "M.m": major 1 to 9, minor 0 to 99, both parts present.
int ParseTyxVersion(const char* text, int* major, int* minor);

// The road of the private type manager's installation for a detection result.
enum TyxRoad {
    TYX_ROAD_FRESH = 0,        // installed whole, its driver chained in
    TYX_ROAD_UNIDENTIFIED,     // reported, nothing installed
    TYX_ROAD_ASK_UPDATE,       // the partial-update question, then updated
    TYX_ROAD_UPDATE,           // updated in place
    TYX_ROAD_UPDATE_KEEP_OLD,  // updated, the older library left in the system directory
    TYX_ROAD_FONTS_ONLY,       // a later version: only the fonts
    TYX_ROAD_NONE,             // an unknown result: nothing
};
TyxRoad TyxRoadFor(int16_t detection);
const char* TyxRoadName(TyxRoad road);
