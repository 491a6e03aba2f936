// The one-file bootstrap; see bootstrap.h.
#include "setup/bootstrap/bootstrap.h"

#include "port/temp_file.h"
#include "setup/bootstrap/language_choice.h"
#include "setup/core/plan/log_record.h"
#include "setup/core/formats/payload.h"
#include "setup/core/resources/resource.h"
#include "setup/core/formats/script.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/file_data.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstring>

static const char kLocatorFile[] = "~QUORVIN.TMP";
static const char kLocateSection[] = "Locate";

constexpr int COPY_BUFFER_SIZE = 4096;

int CopyMemberData(PayloadReader* payload, PortHandle target, int32_t count)
{
    uint8_t buffer[COPY_BUFFER_SIZE];
    while (count > 0) {
        uint16_t piece = count <= (int32_t)sizeof buffer ? (uint16_t)count : sizeof buffer;
        count -= piece;
        uint16_t got = 0;
        if (PayloadRead(payload, buffer, piece, &got) != piece ||
            PortWrite(target, buffer, piece) != piece)
            return 0;
    }
    return 1;
}

INT_PTR CALLBACK DLGPREPARING(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        CenterWindow(dialog, FALSE);
    return FALSE;
}

void ClosePreparingDialog(HWND dialog, DLGPROC, HGLOBAL templateBlock)
{
    if (dialog)
        DestroyWindow(dialog);
    if (templateBlock) {
        GlobalUnlock(templateBlock);
        GlobalFree(templateBlock);
    }
    RefreshAllWindows();
}

// Drive and directory of a path, with a trailing backslash ("" stays "").
static void DirectoryOf(const char* path, char* out, size_t size)
{
    snprintf(out, size, "%s", path);
    char* slash = strrchr(out, '\\');
    if (slash)
        slash[1] = '\0';
    else
        out[0] = '\0';
}

// The directory of the name Windows would give a temporary file, which it does not
// create; the root directory when it gives none.
static void TemporaryDirectory(char* out, size_t size)
{
    char base[MAX_PATH], name[MAX_PATH] = "";
    DWORD n = GetTempPathA(sizeof base, base);
    if (n == 0 || n >= sizeof base || !GetTempFileNameA(base, "VTI", 1, name))
        name[0] = '\0';
    DirectoryOf(name, out, size);
    if (out[0] == '\0')
        snprintf(out, size, "\\");
}

// A file the bootstrap writes into the temporary directory: made under a fresh temporary
// name beside it and renamed to its own name only once complete, so that a run killed
// meanwhile never leaves a short copy under that name.
struct PendingFile {
    const char* path;
    char temp[260];
    PortHandle handle;
};

static int BeginFile(PendingFile* f, const char* path)
{
    f->path = path;
    f->handle = CreateTempBeside(path, f->temp, sizeof f->temp);
    return f->handle != PORT_NO_HANDLE;
}

// The full path of `path` into qualified (260 characters), as the file system gives it.
static void Qualify(const char* path, char* qualified)
{
    DWORD n = GetFullPathNameA(path, 260, qualified, nullptr);
    if (n == 0 || n >= 260)
        snprintf(qualified, 260, "%s", path);
}

// Closes the file's data; 0, with the temporary file gone, when it is not complete.
static int CloseFile(PendingFile* f, int complete)
{
    int closed = PortClose(f->handle);
    if (complete && closed)
        return 1;
    PortDeleteFile(f->temp);
    return 0;
}

// Gives the closed file its own name and its full path into qualified. 1 when the file is
// in place; 0 with the temporary file gone.
static int PlaceFile(PendingFile* f, char* qualified)
{
    if (!PortRenameFile(f->temp, f->path)) {
        PortDeleteFile(f->temp);
        return 0;
    }
    Qualify(f->path, qualified);
    return 1;
}

// The language of the answer file (or the one the dialog would preselect) in place of the
// dialog; 0 when this installer does not offer it.
static int AnsweredLanguage(const char* script)
{
    ScriptReader reader = ProfileScriptReader(script);
    int numbers[32];
    int count = ScriptOfferedLanguages(&reader, numbers, 32);
    int wanted =
        Globals.RunAnswers.language ? Globals.RunAnswers.language : DefaultLanguageNumber();
    Globals.LanguageNumber = (int16_t)wanted;
    if (count == 1)
        Globals.LanguageNumber = 1;  // one language only counts as language 1, as in the dialog
    int offered = count <= 1;
    for (int i = 0; i < count; i++)
        offered |= numbers[i] == wanted;
    LogRecord record("dialog");
    record.text("dialog", "language")
        .number("answer", Globals.LanguageNumber)
        .flag("offered", offered);
    WriteLog(record);
    return offered;
}

// Starts the installer copy. Unattended, waits for its end and keeps its exit code.
static int StartCopy(char* command)
{
    if (!Globals.Unattended)
        return WinExec(command, SW_SHOWNORMAL) >= 32;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = EXIT_FAILED;
    GetExitCodeProcess(process.hProcess, &code);
    Globals.RelaunchExitCode = (int)code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

struct BootstrapDirectories {
    PayloadReader* payload;
    const char* temporary;
    const char* source;
};

static int ExtractLanguageFile(void* context, const char* installedName, const char* entryText)
{
    BootstrapDirectories* d = (BootstrapDirectories*)context;
    return ExtractForBootstrap(d->payload, installedName, d->temporary, entryText, d->source);
}

// One start from the medium: the program's own file and size, the source and temporary
// directories, the script and program copies made (their names as the file system reports
// them) and the "preparing" dialog shown meanwhile.
struct BootstrapRun {
    HINSTANCE instance;
    PayloadReader payload;  // the own file's
    char ownFile[260], sourceDir[260], tempDir[260];
    int32_t ownSize;
    char tempScript[300], tempProgram[300];
    char qualifiedScript[260], qualifiedProgram[260];
    HGLOBAL dialogTemplate;
    HWND preparing;
    bool preparingOpen;  // the dialog's step was reached and it is not closed yet
};

static void EndPreparing(BootstrapRun* run)
{
    if (run->preparingOpen)
        ClosePreparingDialog(run->preparing, DLGPREPARING, run->dialogTemplate);
    run->preparingOpen = false;
}

static void ShowPreparing(BootstrapRun* run)
{
    run->dialogTemplate = LoadDialogTemplate(run->instance, IDD_PREPARING);
    const DLGTEMPLATE* locked =
        run->dialogTemplate ? (const DLGTEMPLATE*)GlobalLock(run->dialogTemplate) : nullptr;
    run->preparing =
        locked ? CreateDialogIndirectParamA(run->instance, locked, nullptr, DLGPREPARING, 0)
               : nullptr;
    run->preparingOpen = true;
    if (run->preparing) {
        BringWindowToTop(run->preparing);
        ShowWindow(run->preparing, SW_SHOWNORMAL);
        UpdateWindow(run->preparing);
    }
}

// The program's own file, its payload opened, and the directories it works between.
static int OpenOwnFile(BootstrapRun* run)
{
    DWORD n = GetModuleFileNameA(run->instance, run->ownFile, sizeof run->ownFile);
    if (n == 0 || n >= sizeof run->ownFile)
        return 0;
    WIN32_FILE_ATTRIBUTE_DATA status;
    if (!GetFileAttributesExA(run->ownFile, GetFileExInfoStandard, &status) || status.nFileSizeHigh)
        return 0;
    run->ownSize = (int32_t)status.nFileSizeLow;
    if (run->ownSize < 0 || !PayloadOpen(&run->payload, run->ownFile))
        return 0;
    DirectoryOf(run->ownFile, run->sourceDir, sizeof run->sourceDir);
    TemporaryDirectory(run->tempDir, sizeof run->tempDir);
    return 1;
}

// The script copied to the temporary directory under a temporary name, with the "preparing"
// dialog shown from the copy on; 0 when it could not be copied.
static int CopyScript(BootstrapRun* run, PendingFile* script, char* pendingScript)
{
    char name[64], sourceScript[300];
    if (LoadStringA(run->instance, IDS_SCRIPT_NAME, name, sizeof name) <= 0)
        return 0;
    snprintf(sourceScript, sizeof sourceScript, "%s%s", run->sourceDir, name);
    snprintf(run->tempScript, sizeof run->tempScript, "%s%s", run->tempDir, name);
    if (!PayloadExists(&run->payload, sourceScript))
        return 0;
    int32_t scriptSize = (int32_t)PayloadGetSize(&run->payload, sourceScript);
    if (scriptSize < 0 || !BeginFile(script, run->tempScript))
        return 0;
    int member = PayloadOpenMember(&run->payload, sourceScript);
    if (member < 0) {
        CloseFile(script, 0);
        return 0;
    }
    ShowPreparing(run);
    // The script keeps its temporary name until it holds the chosen language: the language
    // is written through the profile functions, which rewrite a file in place, and only the
    // temporary file may be caught half-rewritten by a kill. The language dialog reads it
    // there; nothing makes temporary files in the folder (whose sweep would take it) before
    // it is in place.
    int copied = CopyMemberData(&run->payload, script->handle, scriptSize);
    PayloadCloseMember(&run->payload, member);
    Qualify(script->temp, pendingScript);
    return CloseFile(script, copied);
}

// The script in place with the chosen language, then the language's files beside it.
static int PlaceScriptAndLanguage(BootstrapRun* run)
{
    PendingFile script;
    char pendingScript[260];
    if (!CopyScript(run, &script, pendingScript))
        return 0;
    int chosen = Globals.Unattended ? AnsweredLanguage(pendingScript)
                                    : ChooseLanguage(run->instance, pendingScript);
    if (chosen) {
        char number[16];
        snprintf(number, sizeof number, "%d", Globals.LanguageNumber);
        WritePrivateProfileStringA("Settings", "Language", number, pendingScript);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, pendingScript);
    }
    // A cancelled choice leaves the extracted script on disk too, without a language.
    int placed = PlaceFile(&script, run->qualifiedScript);
    if (!chosen || !placed)
        return 0;
    BootstrapDirectories directories = {&run->payload, run->tempDir, run->sourceDir};
    // The dialog only gives numbers of the table; the test keeps the lookup inside it.
    if (Globals.LanguageNumber < 1 || Globals.LanguageNumber > LANGUAGE_LAST ||
        !InstallLanguageFiles(run->qualifiedScript, SECTION_INSTALLPGM,
                              LanguageNames[Globals.LanguageNumber], ExtractLanguageFile,
                              &directories)) {
        PortDeleteFile(run->tempScript);
        return 0;
    }
    return 1;
}

// The program copied whole to the temporary directory; the dialog closes once it is.
static int CopyProgram(BootstrapRun* run)
{
    char name[64];
    if (LoadStringA(run->instance, IDS_COPY_NAME, name, sizeof name) <= 0)
        name[0] = '\0';
    snprintf(run->tempProgram, sizeof run->tempProgram, "%s%s", run->tempDir, name);
    PendingFile program;
    if (!BeginFile(&program, run->tempProgram))
        return 0;
    PortHandle own = PortOpenRead(run->ownFile);
    int whole = own != PORT_NO_HANDLE && CopyFileData(own, program.handle, run->ownSize);
    if (own != PORT_NO_HANDLE)
        PortClose(own);
    EndPreparing(run);
    return CloseFile(&program, whole) && PlaceFile(&program, run->qualifiedProgram);
}

// The copies named for the copy's start, which then runs from the temporary directory.
static int StartProgramCopy(const BootstrapRun& run)
{
    WritePrivateProfileStringA(kLocateSection, "1", run.qualifiedScript, kLocatorFile);
    WritePrivateProfileStringA(kLocateSection, "2", BootstrapLastExtracted(), kLocatorFile);
    WritePrivateProfileStringA(kLocateSection, "3", run.qualifiedProgram, kLocatorFile);

    // The program's path is quoted so that a temporary directory with blanks cannot start
    // another program; the copy's own command line (after the path) is unchanged.
    // An unattended run passes its answer file on after them, where their parse stops; a
    // recorded one the file it records, quoted.
    char command[1024];
    const char* record = Globals.RecordFilePath;
    int length =
        snprintf(command, sizeof command, "\"%s\" /d=%s /n=N /f=N /l=%d /a=%s%s%s%s%s%s",
                 run.tempProgram, run.tempDir, Globals.LanguageNumber,
                 Globals.AdminInstall ? "Y" : "N", Globals.Unattended ? " /s=" : "",
                 Globals.Unattended ? Globals.AnswerFilePath : "", record[0] ? " /r=\"" : "",
                 record, record[0] ? "\"" : "");
    if (length < 0 || (size_t)length >= sizeof command)
        return 0;
    return StartCopy(command);
}

int RunBootstrap()
{
    BootstrapRun run = {};
    run.instance = Globals.SetupInstance;
    if (!OpenOwnFile(&run))
        return 0;
    int copied = PlaceScriptAndLanguage(&run) && CopyProgram(&run);
    EndPreparing(&run);
    return copied && StartProgramCopy(run);
}
