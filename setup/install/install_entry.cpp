// The installer's steps around ExtractMember for a planned file: the source check, the
// destination directory, the network node's check and the message for every failure.
#include "setup/install/copy_engine.h"

#include "port/file_port.h"
#include "setup/core/formats/dos_time.h"
#include "setup/core/plan/install_rules.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/payload.h"
#include "setup/core/formats/section_text.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Returns the current setup record's SourcePath buffer, or a static buffer of COPY_PATH_SIZE when
// there is no record, so that CheckSourceLocation can always write the source path somewhere and
// later joins read the same text.
static char* SourcePath()
{
    static char none[COPY_PATH_SIZE];
    return Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->SourcePath : none;
}

// Returns 1 at once when the whole path already exists; otherwise each missing directory along it
// is made in turn, from the root down, and 0 comes back on the first one that cannot be made, with
// the earlier ones left in place.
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
    // A trailing dot is cut before the walk, so "C:\APP." is made as "C:\APP".
    if (restLength > 0 && rest[restLength - 1] == '.')
        copy[rest - copy + restLength - 1] = '\0';
    if (rest[0] == '\\')
        strcat(built, "\\");
    // strcspn measures one component at a time; empty components from doubled backslashes are
    // skipped. For "C:\A\B", built grows "C:\", "C:\A", "C:\A\B", and each prefix is made only if
    // it is missing.
    for (const char* p = rest; *p;) {
        size_t n = strcspn(p, "\\");
        if (n > 0) {
            size_t length = strlen(built);
            if (length > 0 && built[length - 1] != '\\')
                built[length++] = '\\';
            // A prefix that would not fit in built, terminator included, fails the whole call
            // rather than making a shortened directory.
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
    // A token below DEST_RELATIVE names one of the six directories above, which are taken as
    // existing; any other non-negative token leaves a path in out that must be made here.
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

// Sets SourcePath from SourceDirectory in lower case and makes it the current directory: 1 on
// success, 3 when its drive cannot be selected, 4 when the directory cannot be entered. On success
// the current directory stays at the source.
int CheckSourceLocation(HWND window)
{
    char* source = SourcePath();
    JoinPath(source, COPY_PATH_SIZE, Globals.SourceDirectory, "", JOIN_CUT);
    CharLowerA(source);

    char previous[COPY_PATH_SIZE] = "";
    GetCurrentDirectoryA(sizeof previous, previous);
    int changed = 0;
    // Selecting "x:" and reading the current directory back tells whether the drive could be
    // selected; previous[0] is lowered so the comparison matches the lowered source.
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
    // The trailing backslash is cut except after a drive colon: "a:\disk1\" becomes "a:\disk1",
    // but "a:\" stays as it is.
    if (n > 1 && directory[n - 1] == '\\' && directory[n - 2] != ':')
        directory[n - 1] = '\0';
    if (!SetCurrentDirectoryA(directory)) {
        // Only a drive this call switched to is switched back; a failure on the original drive
        // leaves the current directory untouched.
        if (changed)
            SetCurrentDirectoryA(previous);
        ShowLibraryString(window, IDS_NO_DIRECTORY);
        return 4;
    }
    return 1;
}

// The source check of an entry whose disk differs from the last one checked: at most two
// checks for a numbered entry, as many as it takes for a language entry.
static int CheckSourceForEntry(int disk, const char* member, bool unlimited)
{
    HWND window = Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->MainWindow : nullptr;
    int status;
    // The loop ends when the check succeeds, the member is found below the source, Cancel is
    // pressed, or a numbered entry has had its second check; between tries the missing member path
    // is shown.
    for (int calls = 1;; calls++) {
        status = CheckSourceLocation(window);
        // The check has just set SourcePath; the missing member is named below it.
        char memberPath[COPY_PATH_SIZE];
        JoinPath(memberPath, sizeof memberPath, SourcePath(), member, JOIN_CUT);
        if (status == 1 || (!unlimited && calls >= 2) || PumpAndCheckCancel() ||
            PayloadExists(&InstallRun.Payload, memberPath))
            break;
        ShowFormattedMessage(IDS_SOURCE_MISSING, memberPath);
    }
    // The progress window is redrawn because the messages shown during the checks may have covered
    // it.
    if (Globals.ProgressDialog)
        UpdateWindow(Globals.ProgressDialog);
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    if (status != 1)
        return 0;
    // Recording the disk lets later entries on the same disk skip the check.
    InstallRun.CurrentDisk = (int16_t)disk;
    return 1;
}

// A network node installs nothing into the shared system directory: the file must already
// be there, not empty and not older than the payload's member.
static int NetworkNodeHasFile(const char* source, const char* destination)
{
    int index;
    // A source that is not in the payload never opens the destination, so it falls through to the
    // outdated message and 0.
    const PayloadEntry* member = PayloadFind(&InstallRun.Payload, source, &index);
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

int MakePlannedDirectory(const PlanAction& action)
{
    // A known directory is taken as existing, and a made one is created; any other rule, or a
    // failed creation, shows the message and stops the entry.
    if (action.directoryRule == PLAN_DIRECTORY_KNOWN ||
        (action.directoryRule == PLAN_DIRECTORY_MADE &&
         CreateDirectoryPath(action.directory.c_str(), 0)))
        return 1;
    ShowFormattedMessage(IDS_CREATE_DIRECTORY, action.directory.c_str());
    return 0;
}

// An action that stops the installation before its copy is logged "failed" all the same,
// so the log says where the run ended.
static int EntryFailed(const PlanAction& action)
{
    LogAction(action, "failed");
    return 0;
}

// The message for a copy that failed; 0.
static int ShowCopyFailure(int code, const PlanAction& action, const char* source)
{
    // Returns 0 so that InstallFileAction can return its result directly.
    switch (code) {
    case EXTRACT_NO_MEMBER: ShowFormattedMessage(IDS_NO_MEMBER, source); break;
    case EXTRACT_OPEN_MEMBER: ShowFormattedMessage(IDS_OPEN_MEMBER, source); break;
    case EXTRACT_CREATE_OUTPUT:
        ShowFormattedMessage(IDS_CREATE_OUTPUT, action.target.c_str());
        break;
    case EXTRACT_BAD_DATA: ShowMessage(IDS_BAD_DATA); break;
    case EXTRACT_CANCELLED:  // the flag is set, so the cancel message came before
        break;
    default: ShowFormattedMessage(IDS_IO_ERROR, action.fileName.c_str()); break;
    }
    return 0;
}

// The copy; a network node has checked its file instead.
static ExtractResult CopyPlannedFile(const PlanAction& action, const char* source,
                                     const OutputFinisher& finisher)
{
    if (action.networkCheck)
        return {};
    ExtractResult result =
        ExtractMember(&InstallRun.InstallCopy, source, action.target.c_str(), action.packing,
                      action.replaceQuestion, action.entrySize, finisher);
    // writeFailed of the shared InstallCopy context turns the result of a non-language entry into
    // an I/O error whatever code ExtractMember gave.
    if (InstallRun.InstallCopy.writeFailed && !action.language)
        result.code = EXTRACT_IO_ERROR;
    return result;
}

int InstallFileAction(const PlanAction& planned, const OutputFinisher& finisher,
                      const LogContext& log)
{
    // Every step from here works on the logged copy; planned itself is never changed.
    PlanAction action = LoggedAction(planned, log);
    if (action.member.empty())
        return EntryFailed(action);
    // The source check runs only when the entry's disk differs from the last one checked; a
    // language entry retries until the check succeeds, its member is found or the user cancels.
    if (action.disk != InstallRun.CurrentDisk &&
        !CheckSourceForEntry(action.disk, action.member.c_str(), action.language))
        return EntryFailed(action);
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);

    char source[COPY_PATH_SIZE];
    JoinPath(source, sizeof source, SourcePath(), action.member.c_str(), JOIN_CUT);
    // The member path is upper-cased before the payload lookup in ExtractMember.
    UpperCaseAscii(source);
    if (!MakePlannedDirectory(action))
        return EntryFailed(action);
    if (action.nameRefused) {
        // A name with a directory or drive in it would be written elsewhere.
        ShowFormattedMessage(IDS_CREATE_OUTPUT, action.target.c_str());
        return EntryFailed(action);
    }
    if (action.networkCheck && !NetworkNodeHasFile(source, action.target.c_str()))
        return EntryFailed(action);
    ExtractResult result = CopyPlannedFile(action, source, finisher);
    const bool done = result.code == EXTRACT_OK;
    // Only a file written in this run has its size read back from disk; a kept file or a network
    // check logs its planned size.
    if (done && !action.networkCheck && !result.kept) {
        // The file as written: the registration file's patch changes its size.
        WIN32_FILE_ATTRIBUTE_DATA written;
        if (GetFileAttributesExA(action.target.c_str(), GetFileExInfoStandard, &written))
            action.size = ((int64_t)written.nFileSizeHigh << 32) | written.nFileSizeLow;
    }
    // Each entry reaching the copy is logged exactly once, as failed, kept or done, with the
    // system error of the write.
    LogAction(action, !done ? "failed" : result.kept ? "kept" : "done", result.systemError);

    // Cancel is checked after logging, so a copy that finished still appears in the log even
    // though the call returns 0.
    if (PumpAndCheckCancel()) {
        ShowFormattedMessage(IDS_CANCELLED, action.fileName.c_str());
        return 0;
    }
    // Only a finished copy with no cancel returns 1; every failure shows its message through
    // ShowCopyFailure.
    return done ? 1 : ShowCopyFailure(result.code, action, source);
}
