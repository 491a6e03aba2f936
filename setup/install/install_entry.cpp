// The installer's steps around ExtractMember: the source check, the destination directory,
// the network-node rule and the message for every failure.
#include "setup/install/copy_engine.h"

#include "port/file_port.h"
#include "setup/core/dos_time.h"
#include "setup/core/install_rules.h"
#include "setup/core/path_text.h"
#include "setup/core/payload.h"
#include "setup/core/section_text.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cctype>
#include <cstdio>
#include <cstring>

static char* SourcePath()
{
    static char none[COPY_PATH_SIZE];
    return Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->SourcePath : none;
}

int CreateDirectoryPath(const char* path, int)
{
    char copy[COPY_PATH_SIZE];
    snprintf(copy, sizeof copy, "%s", path);
    if (PortGetAttributes(copy) >= 0)
        return 1;
    char built[COPY_PATH_SIZE] = "";
    const char* rest = copy;
    if (copy[0] && copy[1] == ':') {
        memcpy(built, copy, 2);
        built[2] = '\0';
        rest = copy + 2;
    }
    size_t restLength = strlen(rest);
    if (restLength > 0 && rest[restLength - 1] == '.')
        copy[rest - copy + restLength - 1] = '\0';
    if (rest[0] == '\\')
        strcat(built, "\\");
    for (const char* p = rest; *p;) {
        size_t n = strcspn(p, "\\");
        if (n > 0) {
            size_t length = strlen(built);
            if (length > 0 && built[length - 1] != '\\')
                built[length++] = '\\';
            if (length + n >= sizeof built)
                return 0;
            memcpy(built + length, p, n);
            built[length + n] = '\0';
            if (PortGetAttributes(built) < 0 && !PortMakeDirectory(built))
                return 0;
        }
        p += n;
        if (*p)
            p++;
    }
    return 1;
}

int ResolveDestination(const char* text, char* out)
{
    const char* const directories[DEST_RELATIVE] = {
        Globals.WindowsDirectory, Globals.SystemDirectory, Globals.DestinationDirectory,
        Globals.PfbDirectory,     Globals.PfmDirectory,    Globals.SetupDirectory};
    int token = ResolveDestinationText(text, directories, out, COPY_PATH_SIZE);
    if (token >= 0 && token < DEST_RELATIVE)
        return 1;
    if (token < 0 || !CreateDirectoryPath(out, 0)) {
        ShowFormattedMessage(IDS_CREATE_DIRECTORY, out);
        return 0;
    }
    return 1;
}

static void ShowLibraryString(HWND window, UINT number)
{
    char text[256];
    LoadLibraryString(number, text, sizeof text);
    ShowLibraryMessage(window, Globals.LanguageLibrary, text, MB_OK, number);
}

int CheckSourceLocation(HWND window)
{
    char* source = SourcePath();
    JoinPath(source, COPY_PATH_SIZE, Globals.SourceDirectory, "", JOIN_CUT);
    CharLowerA(source);

    char previous[COPY_PATH_SIZE] = "";
    GetCurrentDirectoryA(sizeof previous, previous);
    int changed = 0;
    if (source[0] && source[1] == ':' && tolower((unsigned char)previous[0]) != source[0]) {
        char drive[3] = {source[0], ':', '\0'};
        SetCurrentDirectoryA(drive);
        char now[COPY_PATH_SIZE] = "";
        GetCurrentDirectoryA(sizeof now, now);
        if (tolower((unsigned char)now[0]) != source[0]) {
            ShowLibraryString(window, IDS_NO_DRIVE);
            return 3;
        }
        changed = 1;
    }
    char directory[COPY_PATH_SIZE];
    snprintf(directory, sizeof directory, "%s", source);
    size_t n = strlen(directory);
    if (n > 1 && directory[n - 1] == '\\' && directory[n - 2] != ':')
        directory[n - 1] = '\0';
    if (!SetCurrentDirectoryA(directory)) {
        if (changed)
            SetCurrentDirectoryA(previous);
        ShowLibraryString(window, IDS_NO_DIRECTORY);
        return 4;
    }
    return 1;
}

// The source check of an entry whose disk differs from the last one checked: at most two
// checks for a numbered entry, as many as it takes for a language entry.
static int CheckSourceForEntry(const FileEntry* entry, const char* member, int unlimited)
{
    HWND window = Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->MainWindow : nullptr;
    int status;
    for (int calls = 1;; calls++) {
        status = CheckSourceLocation(window);
        // The check has just set SourcePath; the missing member is named below it.
        char memberPath[COPY_PATH_SIZE];
        JoinPath(memberPath, sizeof memberPath, SourcePath(), member, JOIN_CUT);
        if (status == 1 || (!unlimited && calls >= 2) || PumpAndCheckCancel() ||
            PayloadExists(memberPath))
            break;
        ShowFormattedMessage(IDS_SOURCE_MISSING, memberPath);
    }
    if (Globals.ProgressDialog)
        UpdateWindow(Globals.ProgressDialog);
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    if (status != 1)
        return 0;
    InstallRun.CurrentDisk = entry->disk;
    return 1;
}

// A network node installs nothing into the shared system directory: the file must already
// be there, not empty and not older than the payload's member.
static int NetworkNodeHasFile(const char* source, const char* destination)
{
    int index;
    const PayloadEntry* member = PayloadFind(source, &index);
    PortHandle existing = member ? PortOpenRead(destination) : PORT_NO_HANDLE;
    if (existing != PORT_NO_HANDLE) {
        uint16_t date = 0, time = 0;
        int stamped = PortGetDosTime(existing, &date, &time);
        int64_t size = PortGetSize(existing);
        PortClose(existing);
        if (stamped && size > 0 && DosTimeToSeconds(date, time) >= member->time)
            return 1;
    }
    char text[768], caption[128];
    if (LoadMessageLines(IDS_NETWORK_NODE_OUTDATED, text, sizeof text)) {
        LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
        SetupMessageBox(nullptr, IDS_NETWORK_NODE_OUTDATED, text, caption,
                        MB_SYSTEMMODAL | MB_ICONINFORMATION);
    }
    return 0;
}

// The entry's action as far as it is known; an entry that stops the installation before
// its copy is logged "failed" all the same, so the log says where the run ended.
static int EntryFailed(PlanAction& action)
{
    LogAction(action, "failed");
    return 0;
}

static int InstallEntry(const FileEntry* entry, const char* installedName, int language,
                        const OutputFinisher& finisher, const LogContext& log)
{
    int token = DestinationToken(entry->destination);
    PlanAction action = LoggedAction(PLAN_FILE, log);
    action.target = entry->destination;
    action.size = entry->size;
    action.packing = entry->packing;
    action.personalized = finisher.personalizes != 0;
    action.language = language != 0;
    action.replaceQuestion = TokenAsksReplace(token) != 0;
    action.networkCheck = Globals.NetworkNodeInstall && token == DEST_WINDOWSSYSDIR;
    if (!entry->fileName[0])
        return EntryFailed(action);
    char member[SCRIPT_LANGUAGE_VALUE_SIZE], source[COPY_PATH_SIZE];
    MemberName(entry->fileName, entry->packing, member, sizeof member);
    action.member = member;
    if (entry->disk != InstallRun.CurrentDisk && !CheckSourceForEntry(entry, member, language))
        return EntryFailed(action);
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);

    JoinPath(source, sizeof source, SourcePath(), member, JOIN_CUT);
    UpperCaseAscii(source);
    char directory[COPY_PATH_SIZE], destination[COPY_PATH_SIZE];
    if (!ResolveDestination(entry->destination, directory))
        return EntryFailed(action);
    int fits = JoinPath(destination, sizeof destination, directory, installedName, JOIN_CUT);
    UpperCaseAscii(destination);
    action.target = destination;
    if (!fits || !IsPlainFileName(installedName)) {
        // A name with a directory or drive in it would be written elsewhere.
        ShowFormattedMessage(IDS_CREATE_OUTPUT, destination);
        return EntryFailed(action);
    }

    int result;
    if (Globals.NetworkNodeInstall && token == DEST_WINDOWSSYSDIR) {
        if (!NetworkNodeHasFile(source, destination))
            return EntryFailed(action);
        result = EXTRACT_OK;
        InstallRun.LastMemberKept = 0;
    } else {
        result = ExtractMember(&InstallRun.InstallCopy, source, destination, entry->packing, token,
                               entry->size, finisher);
        if (InstallRun.InstallCopy.writeFailed && !language)
            result = EXTRACT_IO_ERROR;
    }

    if (result == EXTRACT_OK && !action.networkCheck && !InstallRun.LastMemberKept) {
        action.date = PlanDosDateText(InstallRun.LastMemberDate, InstallRun.LastMemberTime);
        WIN32_FILE_ATTRIBUTE_DATA written;
        if (GetFileAttributesExA(destination, GetFileExInfoStandard, &written))
            action.size = ((int64_t)written.nFileSizeHigh << 32) | written.nFileSizeLow;
    }
    LogAction(action,
              result != EXTRACT_OK        ? "failed"
              : InstallRun.LastMemberKept ? "kept"
                                          : "done",
              result != EXTRACT_OK ? InstallRun.LastExtractError : 0);

    if (PumpAndCheckCancel()) {
        ShowFormattedMessage(IDS_CANCELLED, entry->fileName);
        return 0;
    }
    switch (result) {
    case EXTRACT_OK: return 1;
    case EXTRACT_NO_MEMBER: ShowFormattedMessage(IDS_NO_MEMBER, source); break;
    case EXTRACT_OPEN_MEMBER: ShowFormattedMessage(IDS_OPEN_MEMBER, source); break;
    case EXTRACT_CREATE_OUTPUT: ShowFormattedMessage(IDS_CREATE_OUTPUT, destination); break;
    case EXTRACT_BAD_DATA: ShowMessage(IDS_BAD_DATA); break;
    case EXTRACT_CANCELLED:  // the flag is set, so the cancel message came above
        break;
    default: ShowFormattedMessage(IDS_IO_ERROR, entry->fileName); break;
    }
    return 0;
}

int InstallFileEntry(const FileEntry* entry, const OutputFinisher& finisher, const LogContext& log)
{
    return InstallEntry(entry, entry->fileName, 0, finisher, log);
}

int InstallLanguageEntry(const char* installedName, const char* entryText, const LogContext& log)
{
    FileEntry entry;
    if (!ParseFileEntry(entryText, &entry))
        return 0;
    return InstallEntry(&entry, installedName, 1, {}, log);
}
