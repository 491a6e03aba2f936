// The entries of a section of the install script, one call each as the plan lists them:
// deletions, the registration file and its merge, files, INI settings and repeatable lines;
// and the section's frame in the progress dialog.
#include "setup/install/section_installer.h"

#include "setup/core/ini_text.h"
#include "setup/core/install_rules.h"
#include "setup/core/language_table.h"
#include "setup/core/path_text.h"
#include "setup/core/reg_patch.h"
#include "setup/core/resource.h"
#include "setup/core/script.h"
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

void ExpandDirectoryPlaceholders(char* value)
{
    const char* const directories[DEST_RELATIVE] = {
        Globals.WindowsDirectory, Globals.SystemDirectory, Globals.DestinationDirectory,
        Globals.PfbDirectory,     Globals.PfmDirectory,    Globals.SetupDirectory};
    ExpandPlaceholdersWith(value, directories);
}

int ResolveDeletePattern(const char* value, char* out)
{
    char destination[SECTION_VALUE_SIZE], pattern[SECTION_VALUE_SIZE], directory[COPY_PATH_SIZE];
    return SplitDeletePattern(value, destination, pattern) &&
           ResolveDestination(destination, directory) &&
           DeletionPatternPath(directory, pattern, out, COPY_PATH_SIZE);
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

int ParseIniEntry(const char* value, IniEntry* entry)
{
    IniEntryText text;
    if (!SplitIniEntry(value, &text))
        return 0;
    char path[COPY_PATH_SIZE];
    if (!JoinPath(path, sizeof path, Globals.WindowsDirectory, text.fileName, JOIN_REFUSE))
        return 0;
    OFSTRUCT opened = {};
    opened.cBytes = sizeof opened;
    if (OpenFile(path, &opened, OF_EXIST) == HFILE_ERROR) {
        HFILE created = OpenFile(path, &opened, OF_CREATE);
        if (created == HFILE_ERROR)
            return 0;
        _lclose(created);
    }
    snprintf(entry->path, sizeof entry->path, "%s", opened.szPathName);
    snprintf(entry->section, sizeof entry->section, "%s", text.section);
    snprintf(entry->key, sizeof entry->key, "%s", text.key);
    snprintf(entry->value, sizeof entry->value, "%s", text.value);
    if (entry->value[0])
        ExpandDirectoryPlaceholders(entry->value);
    return 1;
}

int WriteIniEntry(const char* path, const char* section, const char* key, const char* value)
{
    return WriteProfileReplacing(section, key[0] ? key : nullptr, value[0] ? value : nullptr, path);
}

int DeleteEntry(const char* value, const LogContext& log)
{
    char pattern[COPY_PATH_SIZE];
    PlanAction action = LoggedAction(PLAN_DELETE, log);
    if (!ResolveDeletePattern(value, pattern)) {
        action.pattern = value;
        LogAction(action, "failed");
    } else {
        action.pattern = pattern;
        LogAction(action,
                  DeleteMatchingFiles(pattern) ? "done" : "skipped");  // "skipped": nothing matched
    }
    return 1;  // a failing deletion does not stop the section
}

int InstallSectionFile(const char* value, int personalized, const LogContext& log)
{
    FileEntry entry;
    ParseFileEntry(value, &entry);
    ShowStatusFormatted(IDS_INSTALLING_FILE, entry.fileName);
    // The program file is stamped while it still has its temporary name, so it never exists
    // half-stamped under its own, and it keeps the member's date and time.
    OutputFinisher finisher = {};
    if (personalized)
        finisher = {StampPersonalizationFinisher, &Globals.PersonalizationRecord, 1};
    return InstallFileEntry(&entry, finisher, log);
}

// Logs an INI setting (adds: a repeatable line) as carried out, or the entry's text when
// it could not be read.
static void LogIniAction(const LogContext& log, const IniEntry* entry, const char* text, int adds,
                         int written)
{
    PlanAction action = LoggedAction(PLAN_INI, log);
    action.adds = adds != 0;
    if (!entry) {
        action.value = text;
        LogAction(action, "failed");
        return;
    }
    action.file = entry->path;
    action.iniSection = entry->section;
    action.key = entry->key;
    action.value = entry->value;
    action.deletes = !entry->value[0];
    LogAction(action, written ? "done" : "failed", written ? 0 : GetLastError());
}

int InstallIniEntry(const char* value, int adds, const LogContext& log)
{
    IniEntry entry;
    if (!ParseIniEntry(value, &entry)) {
        LogIniAction(log, nullptr, value, adds, 0);
        return 0;
    }
    int written = adds ? IniAddMultiEntry(entry.path, entry.section, entry.key, entry.value)
                       : WriteIniEntry(entry.path, entry.section, entry.key, entry.value);
    LogIniAction(log, &entry, value, adds, written);
    return written;
}

// The directory of a Regedit entry and the text that stands for it in the file; 0 after
// message 213 when the directory cannot be made.
static int RegistrationDirectory(const FileEntry& entry, char* directory, char* replacement)
{
    return ResolveDestination(entry.destination, directory) &&
           RegReplacement(directory, replacement, COPY_PATH_SIZE);
}

int InstallRegistrationFile(const char* value, const LogContext& log)
{
    FileEntry entry;
    ParseFileEntry(value, &entry);
    ShowStatusFormatted(IDS_INSTALLING_FILE, entry.fileName);
    char directory[COPY_PATH_SIZE], replacement[COPY_PATH_SIZE];
    if (!RegistrationDirectory(entry, directory, replacement)) {
        // The directory cannot be written into the file: the installation stops here.
        PlanAction action = LoggedAction(PLAN_REGISTRY, log);
        action.file = entry.fileName;
        LogAction(action, "failed");
        return 0;
    }
    // The new file is patched while it still has its temporary name, so it never stands
    // unpatched under its own.
    return InstallFileEntry(&entry, {PatchRegFinisher, replacement, 0}, log);
}

int MergeRegistrationFile(const char* value, const LogContext& log)
{
    FileEntry entry;
    ParseFileEntry(value, &entry);
    char directory[COPY_PATH_SIZE], replacement[COPY_PATH_SIZE];
    PlanAction action = LoggedAction(PLAN_REGISTRY, log);
    if (!RegistrationDirectory(entry, directory, replacement)) {
        action.file = entry.fileName;
        LogAction(action, "failed");
        return 0;
    }
    // The merge counts as done once the registration editor was started (result 0).
    int started = MergeRegFile(entry.fileName, directory) == 0;
    char path[COPY_PATH_SIZE];
    if (JoinPath(path, sizeof path, directory, entry.fileName, JOIN_REFUSE)) {
        action.file = path;
        std::string text;
        PortHandle file = PortOpenRead(path);
        int64_t size = file != PORT_NO_HANDLE ? PortGetSize(file) : -1;
        if (size > 0 && size < 65536) {
            text.resize((size_t)size);
            if (PortRead(file, &text[0], (int32_t)size) == (int32_t)size)
                action.entries = PlanRegistryEntries(text);
            action.size = size;
        }
        if (file != PORT_NO_HANDLE)
            PortClose(file);
    }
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
