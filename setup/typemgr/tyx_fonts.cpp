/*
 * Installs the delivered fonts into the type manager. TyxRun.TyxFonts starts as a copy of the font
 * table and collects marks as it goes. MarkDeliveredFonts sets alreadyPresent, MarkEnumeratedFonts
 * sets enumerated for fonts the type manager lists, and InstallFonts sets placed for fonts whose
 * files end up in the font directories. InstallFonts uses the directories that ReadValidFontDirs
 * left in TyxRun, or, when there are none, the Windows directory and its PFM subdirectory. It then
 * registers each placed font with the library and writes its TYX.INI lines; RemoveOldVVFonts takes
 * out the older multi-axis fonts.
 */
#include "setup/typemgr/tyx_fonts.h"

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/script.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/file_data.h"
#include "setup/shell/messages.h"
#include "setup/shell/profile_replace.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"
#include "setup/typemgr/tyx_client.h"
#include "setup/typemgr/tyx_detect.h"
#include "setup/typemgr/tyx_state.h"

#include <cstdio>
#include <cstring>

// The constant first argument of the type manager's font calls.
constexpr int16_t TYX_FONT_CALL = 3;

// A font of the table as the record the library receives, not yet marked.
static TyxFontRecord BaseFont(const TyxFontFiles& f)
{
    TyxFontRecord r = {};
    snprintf(r.menuName, sizeof r.menuName, "%s", f.menuName);
    snprintf(r.postScriptName, sizeof r.postScriptName, "%s", f.postScriptName);
    // FONT_VV later selects the font's .VVV file as its metrics file and adds a [VVFonts] line for
    // it.
    r.fontType = f.multiAxis ? FONT_VV : FONT_TYPE1;
    snprintf(r.pfmFile, sizeof r.pfmFile, "%s", f.pfmFile);
    snprintf(r.pfbFile, sizeof r.pfbFile, "%s", f.pfbFile);
    snprintf(r.vvvFile, sizeof r.vvvFile, "%s", f.vvvFile);
    return r;
}
static const TyxFontRecord BaseFonts[TYX_FONT_COUNT] = {
    BaseFont(TYX_FONT_FILES[0]), BaseFont(TYX_FONT_FILES[1]), BaseFont(TYX_FONT_FILES[2]),
    BaseFont(TYX_FONT_FILES[3])};

// The older multi-axis fonts: their key in [VVFonts] and the stem of the file it names.
struct OldVVFont {
    const char* key;
    const char* stem;
};

static TyxRunState InitialTyxRun()
{
    TyxRunState run = {};
    memcpy(run.TyxFonts, BaseFonts, sizeof run.TyxFonts);
    run.TyxRestartWindows = RestartWindows;
    return run;
}
TyxRunState TyxRun = InitialTyxRun();

static const OldVVFont OldVVFonts[] = {{"OrvexSansXVV", "sansxvv"}, {"OrvexSerifVV", "serifvv"}};

static const char SETUP_SECTION[] = "Setup";
// The probe is a fresh temporary file in the folder, named like every other one.
static const char PROBE_NAME[] = "PROBE";
static const char METRICS_SUBDIRECTORY[] = "PFM";

void ResetTyxFontState()
{
    // Copying the base records back clears alreadyPresent, enumerated and placed on every font,
    // and both font directories are forgotten.
    memcpy(TyxRun.TyxFonts, BaseFonts, sizeof TyxRun.TyxFonts);
    TyxRun.DeliveredFontCount = 0;
    TyxRun.ValidPfbDir[0] = TyxRun.ValidPfmDir[0] = '\0';
}

int JoinTyxPath(char* out, const char* directory, const char* name)
{
    return JoinPath(out, MAX_PATH, directory, name, JOIN_REFUSE);
}

void TyxIniPath(char* out) { JoinTyxPath(out, Globals.WindowsDirectory, "TYX.INI"); }
void SystemIniPath(char* out) { JoinTyxPath(out, Globals.WindowsDirectory, "SYSTEM.INI"); }

static int FileExists(const char* path)
{
    // A negative attribute value counts as a missing path, and a directory with that name does not
    // count as the file.
    int attributes = PortGetAttributes(path);
    return attributes >= 0 && !(attributes & PORT_ATTR_DIRECTORY);
}

// Two directories name the same place when they differ only in case or in a trailing
// backslash.
static int SameDirectory(const char* a, const char* b)
{
    char x[MAX_PATH], y[MAX_PATH];
    if (!JoinTyxPath(x, a, "") || !JoinTyxPath(y, b, ""))
        return 0;
    return lstrcmpiA(x, y) == 0;
}

int ProbeWritableDir(const char* directory)
{
    char path[MAX_PATH], probe[MAX_PATH];
    if (!JoinTyxPath(path, directory, PROBE_NAME))
        return 0;
    // Writability is tested by really creating a temporary file in the directory and removing it
    // again; a directory that does not exist fails here.
    PortHandle h = CreateTempBeside(path, probe, sizeof probe);
    if (h == PORT_NO_HANDLE)
        return 0;
    PortClose(h);
    PortDeleteFile(probe);
    return 1;
}

void FlushProfile(const char* path)
{
    // Passing a null section, key and value makes Windows write its cached copy of the profile to
    // disk, and the file's own buffers are then flushed as well.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(file);
        CloseHandle(file);
    }
}

// One font directory of [Setup]. A value longer than the 40 characters kept would name
// another directory once cut, so it counts as unusable.
static void ReadFontDir(const char* key, const char* tyxIni, char* out)
{
    char value[MAX_PATH];
    GetPrivateProfileStringA(SETUP_SECTION, key, "", value, sizeof value, tyxIni);
    // A value of TYX_FONT_DIR_SIZE characters or more is cleared rather than cut, and the empty
    // result reads as unusable.
    if (strlen(value) >= TYX_FONT_DIR_SIZE)
        value[0] = '\0';
    strcpy(out, value);
}

void ReadValidFontDirs()
{
    char tyxIni[MAX_PATH];
    TyxIniPath(tyxIni);
    ReadFontDir("PFB_Dir", tyxIni, TyxRun.ValidPfbDir);
    ReadFontDir("PFM_Dir", tyxIni, TyxRun.ValidPfmDir);
    // The outline directory can fail on its own, but a missing or unwritable metrics directory
    // clears both; InstallFonts uses the pair only while the outline directory is still set.
    if (TyxRun.ValidPfbDir[0] && !ProbeWritableDir(TyxRun.ValidPfbDir))
        TyxRun.ValidPfbDir[0] = '\0';
    if (!TyxRun.ValidPfmDir[0] || !ProbeWritableDir(TyxRun.ValidPfmDir))
        TyxRun.ValidPfbDir[0] = TyxRun.ValidPfmDir[0] = '\0';
}

void MarkDeliveredFonts()
{
    char metrics[MAX_PATH], path[MAX_PATH];
    JoinTyxPath(metrics, Globals.DestinationDirectory, METRICS_SUBDIRECTORY);
    // A font counts as present when its outline file is in the destination directory or its
    // metrics file is in that directory's PFM subdirectory.
    for (TyxFontRecord& font : TyxRun.TyxFonts)
        if ((JoinTyxPath(path, Globals.DestinationDirectory, font.pfbFile) && FileExists(path)) ||
            (JoinTyxPath(path, metrics, font.pfmFile) && FileExists(path)))
            font.alreadyPresent = 1;
}

int16_t CALLBACK PCFONTENUMERATOR(int16_t, int16_t, const char* postScriptName, uint16_t flags,
                                  int16_t, int16_t)
{
    // Only entries with flag bit 0x0100 mark a font, and names are matched without regard to case;
    // returning 1 asks for the rest of the list.
    if ((flags & 0x0100) && postScriptName)
        for (TyxFontRecord& font : TyxRun.TyxFonts)
            if (lstrcmpiA(font.postScriptName, postScriptName) == 0)
                font.enumerated = 1;
    return 1;
}

// With TYX_ABSENT no enumeration is tried, so no font is marked enumerated and MoveFontFiles moves
// every file instead of deleting it.
void MarkEnumeratedFonts()
{
    // A procedure instance was needed under 16-bit Windows; a Win32 callback is its own.
    if (TyxRun.TyxDetectResult != TYX_ABSENT)
        TyxEnumFonts(TYX_FONT_CALL, PCFONTENUMERATOR, 0);
}

// The name of a path without its directory and extension.
static void FileStem(const char* path, char* out, size_t size)
{
    // Example: C:\WIN\SANSXVV.PFB gives SANSXVV, and a name with no dot is kept whole.
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    snprintf(out, size, "%s", name);
    if (char* dot = strrchr(out, '.'))
        *dot = '\0';
}

// The [VVFonts] value of an older font (99 characters) when it names that font's file.
static int ReadOldVVFont(const OldVVFont& old, const char* tyxIni, char* value, int size)
{
    GetPrivateProfileStringA(TYX_VVFONTS_SECTION, old.key, "", value, size, tyxIni);
    if (!value[0])
        return 0;
    char first[100], stem[100];
    // Example: the value C:\T\SERIFVV.VVV,C:\T\SERIFVV.PFB gives the first field C:\T\SERIFVV.VVV,
    // whose stem SERIFVV matches serifvv without regard to case.
    snprintf(first, sizeof first, "%.*s", (int)strcspn(value, ","), value);
    FileStem(first, stem, sizeof stem);
    return lstrcmpiA(stem, old.stem) == 0;
}

int HasOldVVFonts()
{
    char tyxIni[MAX_PATH], value[100];
    TyxIniPath(tyxIni);
    for (const OldVVFont& old : OldVVFonts)
        if (ReadOldVVFont(old, tyxIni, value, sizeof value))
            return 1;
    return 0;
}

static void DeleteFontFile(const char* path)
{
    int attributes = PortGetAttributes(path);
    // A read-only file is made writable first, since otherwise the delete would be refused.
    if (attributes >= 0 && (attributes & PORT_ATTR_READONLY))
        PortSetAttributes(path, attributes & ~PORT_ATTR_READONLY);
    PortDeleteFile(path);
}

void RemoveOldVVFonts()
{
    char tyxIni[MAX_PATH];
    TyxIniPath(tyxIni);
    // Nothing is removed while the type manager is not running, but TYX.INI is flushed either way.
    if (TyxRun.TyxRunning) {
        TyxBeginFontChange();
        for (const OldVVFont& old : OldVVFonts) {
            // Only an entry that names the older font's own file is taken for it: its
            // value decides which files are deleted.
            char value[100];
            if (!ReadOldVVFont(old, tyxIni, value, sizeof value))
                continue;
            // The 34-byte record holds a 32-character menu name, which need not be terminated and
            // so goes into a 33-byte buffer, followed by the style word.
            char record[34] = {}, menuName[33] = {};
            if (TyxGetMenuName(TYX_FONT_CALL, old.key, record) == 0) {
                uint16_t style;
                memcpy(&style, record + 32, sizeof style);
                memcpy(menuName, record, 32);
                TyxRemoveFont(TYX_FONT_CALL, menuName, style);
            }
            // The value holds up to two file paths separated by a comma; each one present is
            // deleted, and then the [VVFonts] entry itself is removed.
            char* comma = strchr(value, ',');
            if (comma)
                *comma = '\0';
            if (value[0])
                DeleteFontFile(value);
            if (comma && comma[1])
                DeleteFontFile(comma + 1);
            WriteProfileReplacing(TYX_VVFONTS_SECTION, old.key, nullptr, tyxIni);
        }
        TyxEndFontChange();
    }
    FlushProfile(tyxIni);
}

int MoveTyxFile(const char* source, const char* target, int keepTime)
{
    PortHandle in = PortOpenRead(source);
    if (in == PORT_NO_HANDLE)
        return 0;
    // The copy is made under a temporary name and then takes the target's place, so a
    // target that was there stays whole until the new one is complete.
    char temp[MAX_PATH];
    // The temporary file is created beside the target so that the final rename stays within one
    // directory.
    PortHandle out = CreateTempBeside(target, temp, sizeof temp);
    if (out == PORT_NO_HANDLE) {
        PortClose(in);
        return 0;
    }
    uint16_t date = 0, time = 0;
    int64_t size = PortGetSize(in);
    // A negative size or one beyond INT32_MAX fails the move; the DOS time is read, and later set,
    // only when keepTime asks for it.
    int ok = size >= 0 && size <= INT32_MAX && CopyFileData(in, out, (int32_t)size) &&
             (!keepTime || PortGetDosTime(in, &date, &time));
    PortClose(in);
    if (ok && keepTime)
        PortSetDosTime(out, date, time);
    // Any failure, including a failed close of the written copy, removes the temporary file and
    // leaves the source in place; the source is deleted only after the rename succeeds.
    if (!PortClose(out) || !ok || !PortRenameFile(temp, target)) {
        PortDeleteFile(temp);
        return 0;
    }
    PortDeleteFile(source);
    return 1;
}

int MoveFontFiles(TyxFontRecord* font, const char* destination, const char* outlineDir,
                  const char* metricsDir)
{
    char metricsSource[MAX_PATH];
    JoinTyxPath(metricsSource, destination, METRICS_SUBDIRECTORY);
    // Outline files go from the destination to the outline directory; metrics and .VVV files go
    // from the destination's PFM subdirectory to the metrics directory. An empty name is skipped.
    struct {
        const char* name;
        const char* from;
        const char* to;
    } files[] = {{font->pfbFile, destination, outlineDir},
                 {font->pfmFile, metricsSource, metricsDir},
                 {font->vvvFile, metricsSource, metricsDir}};
    for (const auto& file : files) {
        if (!file.name[0])
            continue;
        char source[MAX_PATH], target[MAX_PATH];
        // A missing source stops this font at once, and any of its files moved before it stay
        // moved.
        if (!JoinTyxPath(source, file.from, file.name) || !FileExists(source))
            return 0;
        if (font->enumerated) {
            PortDeleteFile(source);  // the type manager has the font already
            continue;
        }
        if (!JoinTyxPath(target, file.to, file.name))
            return 0;
        if (lstrcmpiA(source, target) != 0 && !MoveTyxFile(source, target, 0))
            return 0;
    }
    return 1;
}

int RegisterFont(TyxFontRecord* font, const char* outlineDir, const char* metricsDir)
{
    char outline[MAX_PATH], metrics[MAX_PATH], pfm[MAX_PATH];
    int vv = font->fontType == FONT_VV;
    if (!JoinTyxPath(outline, outlineDir, font->pfbFile) ||
        !JoinTyxPath(metrics, metricsDir, vv ? font->vvvFile : font->pfmFile) ||
        !JoinTyxPath(pfm, metricsDir, font->pfmFile))
        return 0;
    // The check form is asked first, and a font that is already installed counts as registered
    // with its TYX.INI lines left alone.
    if (TyxAddFontCheck(TYX_FONT_CALL, font, font->fontType, metrics, outline) == TYX_FONT_PRESENT)
        return 1;
    TyxAddFont(TYX_FONT_CALL, font, font->fontType, metrics, outline);

    char tyxIni[MAX_PATH], vvLine[2 * MAX_PATH + 2], line[2 * MAX_PATH + 2];
    TyxIniPath(tyxIni);
    // Example: with outlines in C:\WIN and metrics in C:\WIN\PFM, the [VVFonts] line reads
    // C:\WIN\PFM\name.VVV,C:\WIN\name.PFB and the [Fonts] line reads
    // C:\WIN\PFM\name.PFM,C:\WIN\name.PFB.
    snprintf(vvLine, sizeof vvLine, "%s,%s", metrics, outline);
    snprintf(line, sizeof line, "%s,%s", pfm, outline);
    // The multi-axis line and the font's line go in together.
    const ProfileWrite lines[] = {{TYX_VVFONTS_SECTION, font->menuName, vvLine},
                                  {TYX_FONTS_SECTION, font->menuName, line}};
    return WriteProfilesReplacing(vv ? lines : lines + 1, vv ? 2 : 1, tyxIni) ? 1 : 0;
}

int InstallFonts(int all)
{
    // Enumeration comes first so that MoveFontFiles can delete, rather than move, the files of
    // fonts the type manager already has.
    MarkEnumeratedFonts();

    char outlineDir[MAX_PATH], metricsDir[MAX_PATH];
    if (TyxRun.ValidPfbDir[0]) {
        strcpy(outlineDir, TyxRun.ValidPfbDir);
        strcpy(metricsDir, TyxRun.ValidPfmDir);
    } else {
        snprintf(outlineDir, sizeof outlineDir, "%s", Globals.WindowsDirectory);
        size_t n = strlen(outlineDir);
        if (n > 0 && outlineDir[n - 1] == '\\')
            outlineDir[n - 1] = '\0';
        if (!JoinTyxPath(metricsDir, outlineDir, METRICS_SUBDIRECTORY)) {
            ShowMessage(IDS_TYX_INI_FAILED);
            return 0;
        }
        PortMakeDirectory(metricsDir);
        if (!ProbeWritableDir(metricsDir)) {
            ShowMessage(IDS_TYX_INI_FAILED);
            return 0;
        }
    }
    if (!outlineDir[0] || !metricsDir[0]) {
        ShowMessage(IDS_TYX_INI_FAILED);
        return 0;
    }

    int same = SameDirectory(outlineDir, Globals.DestinationDirectory);
    int moved = 0, allMoved = 1;
    for (TyxFontRecord& font : TyxRun.TyxFonts) {
        // A font already in the destination, when the destination is also the outline directory,
        // counts as placed without any file being moved.
        if (same && font.alreadyPresent) {
            font.placed = 1;  // its files stay where they are
        } else if (font.fontType == FONT_VV || all) {
            // Without all, only multi-axis fonts reach this point; a Type 1 font then stays
            // unplaced and is not registered.
            if (MoveFontFiles(&font, Globals.DestinationDirectory, outlineDir, metricsDir)) {
                font.placed = 1;
                moved++;
            } else {
                allMoved = 0;
            }
        }
    }
    // The destination's PFM subdirectory is removed only when every attempted move succeeded and
    // the number moved equals DeliveredFontCount.
    if (allMoved && moved == TyxRun.DeliveredFontCount) {
        char subdirectory[MAX_PATH];
        if (JoinTyxPath(subdirectory, Globals.DestinationDirectory, METRICS_SUBDIRECTORY))
            RemoveDirectoryA(subdirectory);  // fails, as it should, while files remain
    }

    int result = 1;
    // Registration runs between the start and end of one font change, and a failing font sets the
    // result to 0 without stopping the others.
    TyxBeginFontChange();
    for (TyxFontRecord& font : TyxRun.TyxFonts)
        if (font.placed && (font.fontType == FONT_VV || all) &&
            !RegisterFont(&font, outlineDir, metricsDir))
            result = 0;
    TyxEndFontChange();
    char tyxIni[MAX_PATH];
    TyxIniPath(tyxIni);
    // TYX.INI is flushed whatever the result, and the failure message is shown once for all the
    // fonts.
    FlushProfile(tyxIni);
    if (!result)
        ShowMessage(IDS_TYX_INI_FAILED);
    return result;
}
