/*
 * Drives setup's hidden main window, whose WM_CREATE allocates the SetupRecord kept in the
 * window's extra bytes. COMMAND_START asks whether a viewer is running and shows the options
 * dialog, then posts COMMAND_CONTINUE. Each continue installs the viewer and then launches the
 * type manager's installer with WinExec. A one-second timer polls until that installer's window is
 * gone and its registered done message has arrived, then posts the next continue. Any step that
 * returns 0 posts WM_DESTROY, which frees the record and ends the message loop.
 */
#include "setup/app/main_window.h"

#include "langlib/wd_parms.h"
#include "setup/app/run_installation.h"
#include "setup/bootstrap/language_choice.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/payload.h"
#include "setup/core/resources/resource.h"
#include "setup/install/copy_engine.h"
#include "setup/install/progress_dialog.h"
#include "setup/install/section_installer.h"
#include "setup/shell/banner.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/start_dialogs.h"

#include <cstring>

// Holds the step counters and flags of the run, zeroed in WM_CREATE and shared by the handlers
// below and the timer.
MainWindowRun MainRun;

static const char kTyxInstallerClass[] = "TYX:Installer";
static const char kTyxDoneMessage[] = "TYX:Install:Done";

// The record pointer sits in the window's first extra bytes; it is null before WM_CREATE stores it
// and after WM_DESTROY clears it.
static SetupRecord* RecordOf(HWND window) { return (SetupRecord*)GetWindowLongPtrA(window, 0); }

int RegisterSetupClasses(HINSTANCE instance)
{
    // Registered before any window exists so the window procedure can recognise the installer's
    // report; it is 0 when registration fails, which the procedure and the poll both check.
    Globals.TyxDoneMessage = RegisterWindowMessageA(kTyxDoneMessage);
    if (!RegisterBannerClass(instance))
        return 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = MAINWNDPROC;
    wc.cbWndExtra = sizeof(LONG_PTR);  // the SetupRecord
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, SETUP_ICON_NAME);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = MAIN_WINDOW_CLASS;
    return RegisterClassA(&wc) != 0;
}

int ReadFontDirectories()
{
    char path[MAX_PATH];
    JoinPath(path, sizeof path, Globals.WindowsDirectory, "TYX.INI", JOIN_CUT);
    static const char kPfmDefault[] = "c:\\psfonts\\pfm", kPfbDefault[] = "c:\\psfonts";
    // Defaults apply when TYX.INI or the key is missing; a key with an empty value reads 0
    // characters and also gets the default.
    if (!GetPrivateProfileStringA("Setup", "PFM_Dir", kPfmDefault, Globals.PfmDirectory,
                                  sizeof Globals.PfmDirectory, path))
        strcpy(Globals.PfmDirectory, kPfmDefault);
    if (!GetPrivateProfileStringA("Setup", "PFB_Dir", kPfbDefault, Globals.PfbDirectory,
                                  sizeof Globals.PfbDirectory, path))
        strcpy(Globals.PfbDirectory, kPfbDefault);
    return 1;
}

int CreateMainWindow(HINSTANCE instance, int, HWND* window)
{
    Globals.DestinationDirectory[0] = '\0';
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(instance, path, sizeof path);
    if (n == 0 || n >= sizeof path || !PayloadOpen(&InstallRun.Payload, path))
        return 0;
    char* slash = strrchr(path, '\\');
    // SetupDirectory keeps the trailing backslash, so C:\SETUP\SETUP.EXE gives C:\SETUP\, and a
    // path with no backslash gives an empty directory.
    size_t length = slash ? (size_t)(slash - path) + 1 : 0;
    memcpy(Globals.SetupDirectory, path, length);
    Globals.SetupDirectory[length] = '\0';

    char title[80];
    if (!LoadLibraryString(IDS_MAIN_TITLE, title, sizeof title))
        return 0;
    HWND created =
        CreateWindowA(MAIN_WINDOW_CLASS, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!created)
        return 0;
    *window = created;  // never shown
    // The start fails unless the one-second timer that drives PollExternalInstaller can be set.
    if (!GetSystemDirectoryA(Globals.SystemDirectory, 259) ||
        !GetWindowsDirectoryA(Globals.WindowsDirectory, 259) ||
        !SetTimer(created, TIMER_POLL, 1000, nullptr))
        return 0;
    MainRun.timerRunning = 1;
    return ReadFontDirectories();
}

INT_PTR ShowOptionsDialog(HWND window)
{
    HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, DLG_OPTIONS);
    if (!copy)
        return 0;
    INT_PTR result =
        DialogBoxIndirectParamA(Globals.SetupInstance, (LPCDLGTEMPLATEA)GlobalLock(copy), window,
                                GETPARMS, (LPARAM)RecordOf(window));
    GlobalUnlock(copy);
    GlobalFree(copy);
    RefreshAllWindows();
    // DialogBoxIndirectParamA returns -1 when the dialog could not be made; both 0 and -1 make
    // OnStartCommand end the run.
    return result == -1 ? 0 : result;  // a dialog that could not be made did not run
}

int OnStartCommand(HWND window)
{
    // A running viewer answers by sending the response to our window while the broadcast
    // is under way. The time limit keeps one hung window from stopping the installation.
    DWORD_PTR answer;
    SendMessageTimeoutA(HWND_BROADCAST, Globals.ViewerQueryMessage, (WPARAM)window, 0,
                        SMTO_ABORTIFHUNG, 5000, &answer);
    // ViewerAnswered is set by the window procedure when the response message arrives during the
    // broadcast.
    if (Globals.ViewerAnswered) {
        ShowMessage(IDS_VIEWER_RUNNING);
        Globals.InstallSucceeded = 0;
        return 0;
    }
    if (!ShowOptionsDialog(window)) {
        Globals.InstallSucceeded = 0;
        return 0;
    }
    // Set to 1 so that the WM_COMMAND handler's increment makes it 2, and the timer polls only
    // once continueCount exceeds 1.
    MainRun.continueCount = 1;
    return PostMessageA(window, WM_COMMAND, COMMAND_CONTINUE, 0) ? 1 : 0;
}

int OnContinueCommand(HWND window)
{
    SetupRecord* record = RecordOf(window);
    if (!record)
        return 0;
    if (record->TyxSelected && record->TyxState == STATE_DONE)
        ReadFontDirectories();  // the type manager's installer may have moved them
    // The viewer is installed first; installBusy keeps the timer from polling while
    // RunInstallation works.
    if (record->ViewerSelected && record->ViewerState == STATE_NOT_STARTED) {
        MainRun.installBusy = 1;
        record->ViewerState = STATE_UNDER_WAY;
        if (!RunInstallation(record)) {
            MainRun.installBusy = 0;
            Globals.InstallSucceeded = 0;
            return 0;
        }
        record->ViewerState = STATE_DONE;
        MainRun.installBusy = 0;
    }
    if (record->TyxSelected && record->TyxState == STATE_NOT_STARTED) {
        int started = LaunchTyxInstaller(window, record, 1, IDS_TYX_INSTALLER, &record->TyxState);
        Globals.InstallSucceeded = (int16_t)started;
        return started;  // 1 keeps the installation running while that installer works
    }
    // With nothing left to start it returns 0, and the caller then destroys the window, ending the
    // run.
    return 0;
}

static int Append(char* out, int size, int* length, const char* text)
{
    int n = (int)strlen(text);
    // Refuses when the text and its terminator do not fit, leaving out and length as they were.
    if (*length + n >= size)
        return 0;
    memcpy(out + *length, text, n + 1);
    *length += n;
    return 1;
}

int BuildTyxInstallerCommand(const char* sourcePath, const char* program, int mode, char* out,
                             int size)
{
    // The program's path is quoted: a source directory with blanks must not change which
    // program starts or what it is given.
    const char* blank = strchr(program, ' ');
    char name[128];
    int nameLength = blank ? (int)(blank - program) : (int)strlen(program);
    if (nameLength >= (int)sizeof name)
        return 0;
    memcpy(name, program, nameLength);
    name[nameLength] = '\0';
    size_t n = strlen(sourcePath);
    int length = 0;
    // For example, source D:\DISK1 and program TYXINST.EXE -q give "D:\DISK1\TYXINST.EXE" -q. An
    // empty source gives a leading backslash, and a source that already ends in a backslash gets
    // none added.
    int ok = Append(out, size, &length, "\"") &&
             Append(out, size, &length, n ? sourcePath : "\\") &&
             (n == 0 || sourcePath[n - 1] == '\\' || Append(out, size, &length, "\\")) &&
             Append(out, size, &length, name) && Append(out, size, &length, "\"") &&
             (!blank || Append(out, size, &length, blank));
    // Mode 1 with a language other than the default adds -l and that language's code.
    if (ok && mode == 1 && DefaultLanguageNumber() != Globals.LanguageNumber) {
        char option[16];
        wsprintfA(option, " -l%s", LanguageCodeFor(Globals.LanguageNumber));
        ok = Append(out, size, &length, option);
    }
    if (ok && Globals.AdminInstall)
        ok = Append(out, size, &length, " /a");
    return ok;
}

UINT TyxStartErrorString(UINT result)
{
    // WinExec returns a value below 32 on failure; results 0 to 18 each have their own string, and
    // 19 or more share the last one.
    return IDS_START_ERROR_FIRST + (result < 19 ? result : 19);
}

int LaunchTyxInstaller(HWND window, SetupRecord* record, int mode, UINT stringNumber,
                       int16_t* state)
{
    for (;;) {
        int located = CheckSourceLocation(window);
        // A failed check gets one more try after PumpAndCheckCancel, but only when that call
        // returns 0.
        if (located != 1 && !PumpAndCheckCancel())
            located = CheckSourceLocation(window);
        if (located != 1)
            return 0;
        char program[128], command[512];
        LoadLibraryString(stringNumber, program, sizeof program);
        if (!BuildTyxInstallerCommand(record->SourcePath, program, mode, command, sizeof command))
            return 0;
        UINT result = WinExec(command, SW_SHOWNORMAL);
        if (result >= 32) {
            *state = STATE_UNDER_WAY;
            return 1;
        }
        char text[256], caption[128];
        LoadLibraryString(TyxStartErrorString(result), text, sizeof text);
        LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
        UINT number = TyxStartErrorString(result);
        // OK retries the whole launch, source check included; anything else gives up with 0.
        if (SetupMessageBox(window, number, text, caption, MB_OKCANCEL, IDCANCEL) != IDOK)
            return 0;
    }
}

void PollExternalInstaller(HWND window)
{
    SetupRecord* record = RecordOf(window);
    // Polls only while the installer is under way and its window no longer exists.
    if (!record || record->TyxState != STATE_UNDER_WAY || FindWindowA(kTyxInstallerClass, nullptr))
        return;
    if (!Globals.TyxDoneMessage || !MainRun.tyxDoneReceived)
        return;  // gone without its report: keep waiting for it
    // A nonzero result in the report ends the run as failed; zero marks the installer done and
    // posts the next continue.
    if (MainRun.tyxDoneResult) {
        MainRun.continueCount = 0;
        Globals.InstallSucceeded = 0;
        PostMessageA(window, WM_DESTROY, 0, 0);
        return;
    }
    if (!FindWindowA(kTyxInstallerClass, nullptr)) {
        record->TyxState = STATE_DONE;
        PostMessageA(window, WM_COMMAND, COMMAND_CONTINUE, 0);
    }
}

LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // GMEM_ZEROINIT starts every field of the record at zero.
        HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(SetupRecord));
        SetupRecord* record = block ? (SetupRecord*)GlobalLock(block) : nullptr;
        if (!record) {
            if (block)
                GlobalFree(block);
            return -1;  // every step needs the record: no window without it
        }
        record->Instance = ((CREATESTRUCTA*)lParam)->hInstance;
        record->MainWindow = window;
        SetWindowLongPtrA(window, 0, (LONG_PTR)record);
        Globals.CurrentSetupRecord = record;
        // WM_CREATE runs inside CreateWindowA, so this reset comes before CreateMainWindow sets
        // timerRunning.
        MainRun = {};
        return 0;
    }
    case WM_DESTROY:
        if (MainRun.timerRunning) {
            KillTimer(window, TIMER_POLL);
            MainRun.timerRunning = 0;
        }
        if (SetupRecord* record = RecordOf(window)) {
            HGLOBAL block = GlobalHandle(record);
            GlobalUnlock(block);
            GlobalFree(block);
            SetWindowLongPtrA(window, 0, 0);
            Globals.CurrentSetupRecord = nullptr;
        }
        PostQuitMessage(0);
        return 0;
    // Returning 0 keeps a minimized window from being restored.
    case WM_QUERYOPEN: return 0;  // the window is never to be seen
    case WM_COMMAND:
        if (wParam == COMMAND_START) {
            if (!OnStartCommand(window))
                PostMessageA(window, WM_DESTROY, 0, 0);
        } else if (wParam == COMMAND_CONTINUE) {
            MainRun.continueCount++;
            if (!OnContinueCommand(window)) {
                MainRun.continueCount = 0;
                PostMessageA(window, WM_DESTROY, 0, 0);
            }
        }
        return 0;
    case WM_TIMER:
        if (!MainRun.installBusy && MainRun.continueCount > 1)
            PollExternalInstaller(window);
        return 0;
    }
    // Registered messages are noted here and still passed on to DefWindowProcA.
    if (Globals.TyxDoneMessage && message == Globals.TyxDoneMessage) {
        MainRun.tyxDoneReceived = 1;
        MainRun.tyxDoneResult = (int16_t)wParam;
    }
    if (!Globals.ViewerAnswered && Globals.ViewerResponseMessage &&
        message == Globals.ViewerResponseMessage)
        Globals.ViewerAnswered = 1;
    return DefWindowProcA(window, message, wParam, lParam);
}
