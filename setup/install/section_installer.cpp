// The planned actions of a section of the install script, one call each: deletions, the
// registration file and its merge, files, INI settings and repeatable lines; and the
// section's frame in the progress dialog.
#include "setup/install/section_installer.h"

#include "setup/core/formats/ini_text.h"
#include "setup/core/plan/install_rules.h"
#include "setup/core/resources/language_table.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/reg_patch.h"
#include "setup/core/resources/resource.h"
#include "setup/core/formats/script.h"
#include "setup/core/formats/section_text.h"
#include "setup/install/copy_engine.h"
#include "setup/install/personalization.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/messages.h"
#include "setup/shell/profile_replace.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/sysint/registration.h"

#include <string>

#include <cstdio>
#include <cstdlib>
#include <cstring>

UINT SectionTitleString(int sectionId)
{
    switch (sectionId) {
    case SECTION_INSTALLPGM: return IDS_TITLE_INSTALLPGM;
    case SECTION_VIEWERPGM: return IDS_TITLE_VIEWERPGM;
    case SECTION_TYX: return IDS_TITLE_TYX;
    case SECTION_PRINTDRV: return IDS_TITLE_PRINTDRV;
    case SECTION_SAMPLEART: return IDS_TITLE_SAMPLEART;
    case SECTION_OLEFILES: return IDS_TITLE_OLE;
    case SECTION_READMEFILE: return IDS_TITLE_README;
    case SECTION_SRCHPLUGIN: return IDS_TITLE_SEARCH;
    case SECTION_HELPFILE: return IDS_TITLE_HELP;
    case SECTION_PLUGINS: return IDS_TITLE_PLUGINS;
    default: return IDS_TITLE_OTHER;
    }
}

// Language string `number` with its first "%s" replaced by argument. The text comes from a
// library, so nothing else in it is taken as a format.
static void ShowStatusFormatted(UINT number, const char* argument)
{
    char format[256], line[520];
    LoadLibraryString(number, format, sizeof format);
    const char* mark = strstr(format, "%s");
    if (mark)
        snprintf(line, sizeof line, "%.*s%s%s", (int)(mark - format), format, argument, mark + 2);
    else
        snprintf(line, sizeof line, "%s", format);
    SetStatusLine(line);
}

int DeleteMatchingFiles(const char* pattern)
{
    char lowered[COPY_PATH_SIZE];
    snprintf(lowered, sizeof lowered, "%s", pattern);
    LowerCaseAscii(lowered);
    const char* last = strrchr(lowered, '\\');
    size_t directoryLength =
        last ? (size_t)(last - lowered) + 1 : (lowered[0] && lowered[1] == ':' ? 2 : 0);

    // Like DOS find-first with attribute 0: hidden files, system files and directories are
    // not found.
    const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(lowered, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int matched = 0;
    do {
        if ((found.dwFileAttributes & skipped) ||
            !NameMatchesPattern(found.cFileName, lowered + directoryLength))
            continue;
        matched = 1;
        char path[COPY_PATH_SIZE];
        int written =
            snprintf(path, sizeof path, "%.*s%s", (int)directoryLength, lowered, found.cFileName);
        if (written < 0 || written >= (int)sizeof path)
            continue;
        DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
        ShowStatusFormatted(IDS_DELETING_FILE, path);
        DeleteFileA(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return matched;
}

int WriteIniEntry(const char* path, const char* section, const char* key, const char* value)
{
    return WriteProfileReplacing(section, key[0] ? key : nullptr, value[0] ? value : nullptr, path);
}

int DeleteEntry(const PlanAction& planned, const LogContext& log)
{
    PlanAction action = LoggedAction(planned, log);
    // A value that is no pattern, a refused directory or a pattern too long was planned
    // with the value as its pattern.
    if (action.directory.empty() || !MakePlannedDirectory(action) || !action.problem.empty())
        LogAction(action, "failed");
    else
        LogAction(action, DeleteMatchingFiles(action.pattern.c_str())
                              ? "done"
                              : "skipped");  // "skipped": nothing matched
    return 1;                                // a failing deletion does not stop the section
}

int InstallSectionFile(const PlanAction& action, const LogContext& log)
{
    ShowStatusFormatted(IDS_INSTALLING_FILE, action.fileName.c_str());
    // The program file is stamped while it still has its temporary name, so it never exists
    // half-stamped under its own, and it keeps the member's date and time.
    OutputFinisher finisher = {};
    if (action.personalized)
        finisher = {StampPersonalizationFinisher, &Globals.PersonalizationRecord, 1};
    return InstallFileAction(action, finisher, log);
}

// The INI file, made empty when it is missing, as the profile functions then find it.
static int MakeIniFile(const char* path)
{
    OFSTRUCT opened = {};
    opened.cBytes = sizeof opened;
    if (OpenFile(path, &opened, OF_EXIST) != HFILE_ERROR)
        return 1;
    HFILE created = OpenFile(path, &opened, OF_CREATE);
    if (created == HFILE_ERROR)
        return 0;
    _lclose(created);
    return 1;
}

int InstallIniEntry(const PlanAction& planned, const LogContext& log)
{
    PlanAction action = LoggedAction(planned, log);
    // A value that is not an INI entry was planned without a file.
    if (action.file.empty() || !MakeIniFile(action.file.c_str())) {
        LogAction(action, "failed");
        return 0;
    }
    const char* file = action.file.c_str();
    const char* key = action.key.c_str();
    int written = action.adds
                      ? IniAddMultiEntry(file, action.iniSection.c_str(), key, action.value.c_str())
                      : WriteIniEntry(file, action.iniSection.c_str(), key, action.value.c_str());
    LogAction(action, written ? "done" : "failed", written ? 0 : GetLastError());
    return written;
}

// A registration file that cannot be given its directory: the merge's failure is logged.
static int RegistrationFailed(const PlanAction& planned, const LogContext& log)
{
    PlanAction action = LoggedAction(PLAN_REGISTRY, log);
    action.file = planned.fileName;
    LogAction(action, "failed");
    return 0;
}

int InstallRegistrationFile(const PlanAction& action, const LogContext& log)
{
    ShowStatusFormatted(IDS_INSTALLING_FILE, action.fileName.c_str());
    // The directory cannot be written into the file: the installation stops here.
    char replacement[COPY_PATH_SIZE];
    if (!MakePlannedDirectory(action) ||
        !RegReplacement(action.directory.c_str(), replacement, sizeof replacement))
        return RegistrationFailed(action, log);
    // The new file is patched while it still has its temporary name, so it never stands
    // unpatched under its own.
    return InstallFileAction(action, {PatchRegFinisher, replacement, 0}, log);
}

// The registry entries of the merged file as it stands, and its size.
static void ReadRegistrationEntries(PlanAction* action)
{
    PortHandle file = PortOpenRead(action->file.c_str());
    if (file == PORT_NO_HANDLE)
        return;
    int64_t size = PortGetSize(file);
    if (size > 0 && size < 65536) {
        std::string text((size_t)size, '\0');
        if (PortRead(file, &text[0], (int32_t)size) == (int32_t)size)
            action->entries = PlanRegistryEntries(text);
        action->size = size;
    }
    PortClose(file);
}

int MergeRegistrationFile(const PlanAction& planned, const LogContext& log)
{
    PlanAction action = LoggedAction(planned, log);
    // The merge counts as done once the registration editor was started (result 0).
    int started = MergeRegFile(planned.fileName.c_str(), planned.directory.c_str()) == 0;
    // The entries are those of the file delivered, read at the moment of the merge.
    ReadRegistrationEntries(&action);
    LogAction(action, started ? "done" : "failed");
    return started;
}

void BeginSection(int sectionId, int pass, int32_t groupTotal)
{
    InstallRun.GroupTotal = groupTotal;
    InstallRun.BytesDone = 0;
    char title[256] = "", sectionTitle[128];
    if (pass == 1)
        LoadLibraryString(IDS_LANGUAGE_FILES, title, sizeof title);
    LoadLibraryString(SectionTitleString(sectionId), sectionTitle, sizeof sectionTitle);
    strncat(title, sectionTitle, sizeof title - strlen(title) - 1);
    SetStatusTitle(title);
}

void EndSection()
{
    InstallRun.BytesDone = InstallRun.GroupTotal;
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    if (Globals.ProgressDialog)
        UpdateWindow(Globals.ProgressDialog);
}
