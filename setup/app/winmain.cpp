// setup's entry point: one program, two roles. The first start from the distribution
// medium unpacks what the installer needs and relaunches a copy of itself (bootstrap
// role); the copy, recognised by its relaunch command line, runs the installation
// (installer role).
#include "compat/compat.h"
#include "langlib/d_licens.h"
#include "setup/app/main_window.h"
#include "setup/app/relaunch_args.h"
#include "setup/app/startup_checks.h"
#include "setup/core/log_record.h"
#include "setup/core/setup_strings.h"
#include "setup/shell/messages.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/start_dialogs.h"
#include "setup/typemgr/tyx_install.h"

#include "setup/core/payload.h"

#include "setup/bootstrap/bootstrap.h"

#include <cstring>

static const char kRunningAtom[] = "OQ:Installer:Running:Atom";

// A captionless stop box with one of setup's own fixed texts.
static void ShowFixedText(UINT id)
{
    char text[64];
    LoadStringA(SetupInstance, id, text, sizeof text);
    SetupMessageBox(nullptr, id, text, nullptr, MB_SYSTEMMODAL | MB_ICONSTOP);
}

static int RunBootstrapRole(const char* commandLine)
{
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);  // the copy we start must not take itself for a second start
    if (WantsAdminInstall(commandLine))
        AdminInstall = 1;
    char answerFile[260];
    if (AnswerFileArgument(commandLine, answerFile, sizeof answerFile) &&
        !StartUnattended(answerFile, "bootstrap"))
        return EXIT_NOTHING_CHANGED;
    int started = RunBootstrap();
    PayloadClose();
    if (!started && !LanguageCancelled)
        ShowFixedText(IDS_FIXED_BOOTSTRAP_FAILED);
    if (!Unattended)
        return 0;
    if (!started) {
        LogOutcome(EXIT_NOTHING_CHANGED, "the first start failed");
        return EXIT_NOTHING_CHANGED;
    }
    return RelaunchExitCode;  // the installer copy's, which logged its outcome
}

// Ends the installer role before its message loop: the end of the task releases the
// main window and the work area.
static int EndRun()
{
    if (LanguageLibrary)
        CompatFreeLibrary(LanguageLibrary);
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);
    if (!Unattended)
        return 0;
    LogOutcome(EXIT_NOTHING_CHANGED, "ended before the installation");
    return EXIT_NOTHING_CHANGED;
}

static void ShowLibraryString(UINT number)
{
    char text[128];
    LoadLibraryString(number, text, sizeof text);
    ShowLibraryMessage(nullptr, LanguageLibrary, text, MB_OK, number);
}

// The agreement of the language library (template 9), owned by nobody: 1 accepted, 0
// declined. A dialog that cannot be made counts as declined: nothing is installed without
// the user's agreement.
static INT_PTR RunAgreement()
{
    HGLOBAL copy = LoadDialogTemplate(LanguageLibrary, DLG_LICENSE);
    if (!copy)
        return 0;
    INT_PTR result = DialogBoxIndirectParamA(SetupInstance, (LPCDLGTEMPLATEA)GlobalLock(copy),
                                             nullptr, DLGLICENSE, 0);
    GlobalUnlock(copy);
    GlobalFree(copy);
    return result;
}

// The agreement as the answer file gives it.
static int AgreementAnswered()
{
    LogRecord record("dialog");
    record.text("dialog", "agreement")
        .text("answer", RunAnswers.acceptAgreement ? "accept" : "decline");
    WriteLog(record);
    return RunAnswers.acceptAgreement;
}

// "Installation finished" or "installation NOT finished", after the message loop.
static void ShowFinalMessage()
{
    char text[128], caption[48];
    UINT textNumber = InstallSucceeded ? IDS_COMPLETE : IDS_NOT_COMPLETE,
         captionNumber = InstallSucceeded ? IDS_COMPLETE_CAPTION : IDS_NOT_COMPLETE_CAPTION;
    LoadLibraryString(textNumber, text, sizeof text);
    LoadLibraryString(captionNumber, caption, sizeof caption);
    SetupMessageBox(nullptr, textNumber, text, caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

// The type manager takes effect only after a Windows restart: its own installer reported
// success, or setup placed the private library and driver in the system directory.
static bool TyxRestartNeeded()
{
    return (TyxRequested && MainRun.tyxDoneReceived && MainRun.tyxDoneResult == 0) ||
           (TyxInstallResult && TyxFilesPlaced);
}

// Once the type manager's own installer reported success, Windows must restart for it to
// run; the user may say no.
static void OfferRestart()
{
    if (!TyxRequested || !MainRun.tyxDoneReceived || !RebootAllowed || MainRun.tyxDoneResult != 0)
        return;
    char text[256];
    LoadLibraryString(IDS_TYX_RESTART_NOTICE, text, sizeof text);
    int answer = RunAnswers.restart ? IDOK : IDCANCEL;
    if (ShowLibraryMessage(nullptr, LanguageLibrary, text, MB_OKCANCEL, IDS_TYX_RESTART_NOTICE,
                           answer) != IDOK)
        return;
    if (Unattended)
        SaveAnswerFileForResume(AnswerFilePath, RunAnswers.log);  // the resumed run too
    if (!RestartWindows())
        ShowLibraryString(IDS_QUIT_REFUSED);
}

static int RunInstallerRole(const char* commandLine)
{
    char answerFile[260], resumedLog[260] = "";
    if ((AnswerFileArgument(commandLine, answerFile, sizeof answerFile) ||
         (RebootState == REBOOT_RESUME &&
          SavedAnswerFile(answerFile, sizeof answerFile, resumedLog, sizeof resumedLog))) &&
        !StartUnattended(answerFile, "installer", resumedLog))
        return EndRun();

    char path[300];
    DWORD n = GetModuleFileNameA(SetupInstance, path, 260);
    char* slash = (n > 0 && n < 260) ? strrchr(path, '\\') : nullptr;
    if (slash)
        strcpy(slash + 1, "OQINLIB.DLL");
    else
        strcpy(path, "OQINLIB.DLL");
    ViewerQueryMessage = RegisterWindowMessageA("OrvexQuorvinQueryHello");
    ViewerResponseMessage = RegisterWindowMessageA("OrvexQuorvinResponseHello");

    LanguageLibrary = LoadLanguageLibrary(path);
    if (!LanguageLibrary) {
        ShowFixedText(IDS_FIXED_NO_LIBRARY);
        return EndRun();
    }
    if (!ProbeNetwork())
        return EndRun();
    if (CompatGetWinFlags() & WF_STANDARD) {
        ShowMessage(IDS_STANDARD_MODE);
        return EndRun();
    }
    char viewerClass[64];
    LoadStringA(SetupInstance, IDS_VIEWER_CLASS, viewerClass, sizeof viewerClass);
    if (FindWindowA(viewerClass, nullptr)) {
        ShowMessage(IDS_VIEWER_RUNNING);
        return EndRun();
    }
    if (FindWindowA(MAIN_WINDOW_CLASS, nullptr)) {
        ShowLibraryString(IDS_ONE_COPY_ONLY);
        return EndRun();
    }
    if (!CheckProductIdentity(SetupInstance)) {
        ShowLibraryString(IDS_BAD_SCRIPT);
        return EndRun();
    }
    // The answer can only allow what the script allows.
    if (Unattended)
        RebootAllowed = (int16_t)(RebootAllowed && RunAnswers.restart);
    HGLOBAL workArea = GlobalAlloc(GMEM_FIXED, DECOMPRESS_WORK_AREA_SIZE);
    DecompressWorkArea = workArea ? GlobalLock(workArea) : nullptr;
    if (!DecompressWorkArea) {
        ShowLibraryString(IDS_LOW_MEMORY);
        return EndRun();
    }
    InstallSucceeded = 1;

    HWND window = nullptr;
    if (!RegisterSetupClasses(SetupInstance) || !CreateMainWindow(SetupInstance, 0, &window))
        return EndRun();
    // The resumed run has started (its answers read, its checks passed): it is pending no
    // more, whatever the agreement's answer.
    if (RebootState == REBOOT_RESUME)
        EndResumeState(SetupInstance);
    if (Unattended ? !AgreementAnswered() : RunAgreement() != 1)
        return EndRun();
    if (RebootState == REBOOT_RESUME) {
        LoadSavedChoices(CurrentSetupRecord);
        MainRun.installBusy = 0;
        TyxRequested = CurrentSetupRecord->TyxSelected;
        MainRun.continueCount = 1;
        PostMessageA(window, WM_COMMAND, COMMAND_CONTINUE, 0);
    } else {
        PostMessageA(window, WM_COMMAND, COMMAND_START, 0);
    }

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (ProgressDialog && IsWindow(ProgressDialog) &&
            IsDialogMessageA(ProgressDialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }

    HGLOBAL block = GlobalHandle(DecompressWorkArea);
    GlobalUnlock(block);
    GlobalFree(block);
    DecompressWorkArea = nullptr;
    PayloadClose();

    ShowFinalMessage();
    OfferRestart();
    CompatFreeLibrary(LanguageLibrary);
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);
    if (Unattended)
        return UnattendedExitCode(TyxRestartNeeded());
    return (int)message.wParam;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    if (RunLineAfterSetupIfAsked(commandLine, kRunningAtom))
        return 0;
    if (GlobalFindAtomA(kRunningAtom)) {
        if (HWND other = FindWindowA(MAIN_WINDOW_CLASS, nullptr))
            SetForegroundWindow(other);
        return 0;
    }
    GlobalAddAtomA(kRunningAtom);
    SetupInstance = instance;
    CurrentSetupRecord = nullptr;
    AdminInstall = 0;
    LanguageCancelled = 0;

    RebootState = ReadRebootState();
    if (RebootState != REBOOT_RESUME)
        EndResumeState(instance);  // nothing is pending
    if (!ParseRelaunchArguments(commandLine) && RebootState == REBOOT_NORMAL_START)
        return RunBootstrapRole(commandLine);
    return RunInstallerRole(commandLine);
}
