/*
 * Windows-free decision functions for the installer: the steps each pass runs, where a destination
 * text of the script resolves, checks on names and relative paths, fixed strings for code without
 * setup's resources, and the type manager's version and road. None of them keeps state, and the
 * script is reached only through the ScriptReader callback. ParseTyxVersion produces the numbers
 * that ClassifyTyxVersion classifies; TyxRoadFor maps that class to a road, and TyxRoadName turns
 * the road into text.
 */
#include "setup/core/plan/install_rules.h"

#include "port/path_part.h"
#include "setup/core/resources/components.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/progman_commands.h"
#include "setup/core/resources/resource.h"
#include "setup/core/formats/section_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int IsPlainFileName(const char* name)
{
    size_t n = strlen(name);
    // Any backslash, slash or colon refuses the name; IsPathStep then applies the rule about dots
    // and blanks.
    return strcspn(name, "\\/:") == n && IsPathStep(name, n);
}

int IsContainedRelativePath(const char* path)
{
    // Anything but a backslash first would extend the directory's own name (a sibling).
    if (strchr(path, ':') || (path[0] && path[0] != '\\'))
        return 0;
    // Splits on both kinds of slash. "\SUB\..\X" fails at "..", which IsPathStep refuses, while
    // "\A\\B" passes.
    for (const char* p = path;;) {
        size_t n = strcspn(p, "\\/");
        // An empty part is a doubled separator, which the join takes as one.
        if (n > 0 && !IsPathStep(p, n))
            return 0;
        if (!p[n])
            return 1;
        p += n + 1;
    }
}

int ResolveDestinationText(const char* text, InstallDirectories directories, char* out, size_t size)
{
    // A token below DEST_RELATIVE indexes one of the fixed directories, which is copied as it
    // stands.
    int token = DestinationToken(text);
    if (token < DEST_RELATIVE) {
        snprintf(out, size, "%s", directories[token]);
        return token;
    }
    const char* destination = directories[DEST_CHOSEN];
    int fits = RelativeDestination(destination, text, out, size);
    if (!fits)
        snprintf(out, size, "%s%s", destination, text[0] ? text + 1 : text);
    // The script names a directory below the destination; one that climbs out of it, or
    // names a drive, is refused like a directory that cannot be made.
    if (!fits || !IsContainedRelativePath(text[0] ? text + 1 : text))
        return -1;
    return DEST_RELATIVE;
}

int DeletionPatternPath(const char* directory, const char* pattern, char* out, size_t size)
{
    if (!JoinPath(out, size, directory, pattern, JOIN_REFUSE))
        return 0;
    UpperCaseAscii(out);
    return 1;
}

int TokenAsksReplace(int token)
{
    // Only these four tokens' directories get the replace question; the chosen destination and
    // directories below it do not.
    return token == DEST_WINDOWSDIR || token == DEST_WINDOWSSYSDIR || token == DEST_PFB_DIR ||
           token == DEST_PFM_DIR;
}

static int EqualsIgnoringCase(const char* a, const char* b)
{
    // Case folding covers ASCII letters only. The strings are equal only when both end together,
    // so "baseline" matches "Baseline" and "Baseline2" does not.
    for (; *a && *b; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 'a' + 'A') : *b;
        if (x != y)
            return 0;
    }
    return *a == *b;
}

unsigned PersonalizedFileString(int sectionId, const char* viewerVersion)
{
    if (sectionId == SECTION_VIEWERPGM)
        return EqualsIgnoringCase(viewerVersion, "Baseline") ? IDS_VIEWER_EXE : IDS_EXCHANGE_EXE;
    if (sectionId == SECTION_SRCHPLUGIN)
        return IDS_SEARCH_DLL;
    return 0;
}

const char* SetupRuleString(unsigned number)
{
    switch (number) {
    case IDS_VIEWER_EXE: return "QUORREAD.EXE";
    case IDS_EXCHANGE_EXE: return "QUOREXCH.EXE";
    case IDS_SEARCH_DLL: return "QUORSRCH.DLL";
    case IDS_ASSOC_ARGUMENT: return "^.PDF";
    case IDS_ASSOC_SECTION: return "Extensions";
    case IDS_ASSOC_KEY: return "PDF";
    case IDS_DELFILES_PREFIX: return "DelFiles-";
    case IDS_INI_PREFIX: return "INI-";
    case IDS_MUL_PREFIX: return "MUL-";
    case IDS_REGEDIT_KEY: return SCRIPT_REGEDIT_KEY;
    default: return "";
    }
}

int ScriptSectionAbsent(const ScriptReader* reader, int sectionId)
{
    char total[64];
    reader->read(reader->context, ScriptSectionNames[sectionId], "GroupTotalBytes", total,
                 sizeof total);
    // An empty value reads as 0, and atol gives 0 for text without leading digits, so both count
    // as absent.
    return atol(total[0] ? total : "0") <= 0;
}

unsigned StartSelection()
{
    // COMPONENT_TYX_FILES is not part of the starting selection.
    return COMPONENT_VIEWER | COMPONENT_SAMPLE_ART | COMPONENT_README | COMPONENT_HELP |
           COMPONENT_PRINT_DRIVER | COMPONENT_SEARCH;
}

unsigned DestinationDialogSelection(unsigned selection)
{
    // Clears the print driver, search and sample art bits and passes every other bit through.
    return selection &
           ~(unsigned)(COMPONENT_PRINT_DRIVER | COMPONENT_SEARCH | COMPONENT_SAMPLE_ART);
}

int AsksPersonalization(unsigned selection)
{
    return (selection & (COMPONENT_VIEWER | COMPONENT_SEARCH)) != 0;
}

int InstallPassSteps(unsigned selection, int printDriverAbsent, int searchAbsent, int pass,
                     InstallStep* steps)
{
    const int viewer = (selection & COMPONENT_VIEWER) != 0,
              printer = (selection & COMPONENT_PRINT_DRIVER) != 0,
              search = (selection & COMPONENT_SEARCH) != 0;
    int n = 0;
    // add appends a step only when it is selected; the fourteen calls below stay within
    // INSTALL_STEP_MAX.
    auto add = [&](int selected, int kind, int section, int sectionPass, int item,
                   int clearsStatus) {
        if (selected)
            steps[n++] = {kind, section, sectionPass, item, clearsStatus};
    };
    add(viewer, STEP_SECTION, SECTION_VIEWERPGM, pass, 0, 0);
    // A selected print driver or search plug-in that the script marks absent is skipped without a
    // step.
    add(printer && !printDriverAbsent, STEP_SECTION, SECTION_PRINTDRV, pass, 0, 0);
    // The Program Manager items and the association come only in pass 1, after the viewer and
    // printer sections and before help.
    add(viewer && pass == 1, STEP_PROGMAN_ITEM, 0, 0, PROGMAN_PROGRAM_ITEM, 0);
    add(viewer && pass == 1, STEP_PROGMAN_ITEM, 0, 0, PROGMAN_README_ITEM, 0);
    add(viewer && pass == 1, STEP_ASSOCIATION, 0, 0, 0, 1);
    add(selection & COMPONENT_HELP, STEP_SECTION, SECTION_HELPFILE, pass, 0, 0);
    add(selection & COMPONENT_SAMPLE_ART, STEP_SECTION, SECTION_SAMPLEART, pass, 0, 0);
    add(selection & COMPONENT_README, STEP_SECTION, SECTION_READMEFILE, pass, 0, 0);
    add(search && !searchAbsent, STEP_SECTION, SECTION_SRCHPLUGIN, pass, 0, 0);
    add(selection & COMPONENT_TYX_FILES, STEP_SECTION, SECTION_TYX, pass, 0, 0);
    // The optional modules take both of their passes at the end of the second.
    add(viewer && pass == 1, STEP_SECTION, SECTION_PLUGINS, 0, 0, 1);
    add(viewer && pass == 1, STEP_SECTION, SECTION_PLUGINS, 1, 0, 1);
    // The type manager's step runs whenever the viewer, printer or search is selected, whatever
    // the COMPONENT_TYX_FILES bit says.
    add(viewer || printer || search, STEP_TYPE_MANAGER, 0, pass, 0, 0);
    return n;
}

int16_t ClassifyTyxVersion(int major, int minor)
{
    if (major == 0)
        return TYX_ABSENT;
    if (major == 3 && minor == 0)
        return TYX_300;
    if (major == 3 && minor == 1)
        return TYX_301;
    // Below major 3, versions 2.60 to 2.99 are TYX_260; 2.59 and every 1.x, even 1.75, are
    // TYX_BEFORE_260.
    if (major < 3)
        return (minor < 60 || major < 2) ? TYX_BEFORE_260 : TYX_260;
    // Everything else, including 3.02 and any 4.x, counts as later.
    return TYX_LATER;
}

int ParseTyxVersion(const char* text, int* major, int* minor)
{
    const char* dot = strchr(text, '.');
    // Needs text both before and after the first dot, so "3." and ".5" are refused.
    if (!dot || dot == text || dot[1] == '\0')
        return 0;
    // Each part is a signed decimal integer: "3.-1" is out of range, not 3.00.
    long a = strtol(text, nullptr, 10), b = strtol(dot + 1, nullptr, 10);
    // strtol stops at the first non-digit, so "3.01beta" is read as 3 and 1 and accepted.
    if (a < 1 || a > 9 || b < 0 || b > 99)
        return 0;
    *major = (int)a;
    *minor = (int)b;
    return 1;
}

TyxRoad TyxRoadFor(int16_t detection)
{
    // Any value outside the detection codes, 0 among them, gives TYX_ROAD_NONE.
    switch (detection) {
    case TYX_ABSENT: return TYX_ROAD_FRESH;
    case TYX_UNIDENTIFIED: return TYX_ROAD_UNIDENTIFIED;
    case TYX_BEFORE_260:
    case TYX_260: return TYX_ROAD_ASK_UPDATE;
    case TYX_300: return TYX_ROAD_UPDATE;
    case TYX_301: return TYX_ROAD_UPDATE_KEEP_OLD;
    case TYX_LATER: return TYX_ROAD_FONTS_ONLY;
    default: return TYX_ROAD_NONE;
    }
}

const char* TyxRoadName(TyxRoad road)
{
    switch (road) {
    case TYX_ROAD_FRESH: return "fresh";
    case TYX_ROAD_UNIDENTIFIED: return "unidentified";
    case TYX_ROAD_ASK_UPDATE: return "ask-update";
    case TYX_ROAD_UPDATE: return "update";
    case TYX_ROAD_UPDATE_KEEP_OLD: return "update-keep-old-library";
    case TYX_ROAD_FONTS_ONLY: return "fonts-only";
    case TYX_ROAD_NONE: break;
    }
    // TYX_ROAD_NONE and any value outside the enum both come here.
    return "none";
}
