// setup's entry point: one program, two roles. The first start from the distribution
// medium unpacks what the installer needs and relaunches a copy of itself (bootstrap
// role); the copy, recognised by its relaunch command line, runs the installation
// (installer role).
#include "compat/compat.h"
#include "langlib/d_licens.h"
#include "setup/app/answer_recording.h"
#include "setup/app/main_window.h"
#include "setup/app/relaunch_args.h"
#include "setup/app/startup_checks.h"
#include "setup/app/repair.h"
#include "setup/app/uninstall.h"
#include "setup/core/log_record.h"
#include "setup/core/setup_strings.h"
#include "setup/core/uninstall_args.h"
#include "setup/shell/messages.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/start_dialogs.h"
#include "setup/typemgr/tyx_install.h"

#include "setup/core/payload.h"
#include "setup/install/copy_engine.h"

#include "setup/bootstrap/bootstrap.h"

#include <cstring>

static const char kRunningAtom[] = "OQ:Installer:Running:Atom";

// A captionless stop box with one of setup's own fixed texts.
static void ShowFixedText(UINT id)
{
    char text[64];
    LoadStringA(Globals.SetupInstance, id, text, sizeof text);
    SetupMessageBox(nullptr, id, text, nullptr, MB_SYSTEMMODAL | MB_ICONSTOP);
}

static int RunBootstrapRole(const char* commandLine)
{
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);  // the copy we start must not take itself for a second start
    if (WantsAdminInstall(commandLine))
        Globals.AdminInstall = 1;
    char answerFile[260];
    if (AnswerFileArgument(commandLine, answerFile, sizeof answerFile) &&
        !StartUnattended(answerFile, "bootstrap"))
        return EXIT_NOTHING_CHANGED;
    StartRecording(commandLine);
    int started = RunBootstrap();
    if (!started && !Globals.LanguageCancelled)
        ShowFixedText(IDS_FIXED_BOOTSTRAP_FAILED);
    if (!started)
        FinishRecording(0);  // the installer copy, which writes it, never ran
    if (!Globals.Unattended)
        return 0;
    if (!started) {
        LogOutcome(EXIT_NOTHING_CHANGED, "the first start failed");
        return EXIT_NOTHING_CHANGED;
    }
    return Globals.RelaunchExitCode;  // the installer copy's, which logged its outcome
}

// Ends the installer role before its message loop: the end of the task releases the
// main window and the work area.
static int EndRun()
{
    FinishRecording(0);
    if (Globals.LanguageLibrary)
        CompatFreeLibrary(Globals.LanguageLibrary);
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);
    if (!Globals.Unattended)
        return 0;
    LogOutcome(EXIT_NOTHING_CHANGED, "ended before the installation");
    return EXIT_NOTHING_CHANGED;
}

static void ShowLibraryString(UINT number)
{
    char text[128];
    LoadLibraryString(number, text, sizeof text);
    ShowLibraryMessage(nullptr, Globals.LanguageLibrary, text, MB_OK, number);
}

// The agreement of the language library (template 9), owned by nobody: 1 accepted, 0
// declined. A dialog that cannot be made counts as declined: nothing is installed without
// the user's agreement.
static INT_PTR RunAgreement()
{
    HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, DLG_LICENSE);
    if (!copy)
        return 0;
    INT_PTR result = DialogBoxIndirectParamA(
        Globals.SetupInstance, (LPCDLGTEMPLATEA)GlobalLock(copy), nullptr, DLGLICENSE, 0);
    GlobalUnlock(copy);
    GlobalFree(copy);
    return result;
}

// The agreement as the answer file gives it.
static int AgreementAnswered()
{
    LogRecord record("dialog");
    record.text("dialog", "agreement")
        .text("answer", Globals.RunAnswers.acceptAgreement ? "accept" : "decline");
    WriteLog(record);
    return Globals.RunAnswers.acceptAgreement;
}

// "Installation finished" or "installation NOT finished", after the message loop.
static void ShowFinalMessage()
{
    char text[128], caption[48];
    UINT textNumber = Globals.InstallSucceeded ? IDS_COMPLETE : IDS_NOT_COMPLETE,
         captionNumber = Globals.InstallSucceeded ? IDS_COMPLETE_CAPTION : IDS_NOT_COMPLETE_CAPTION;
    LoadLibraryString(textNumber, text, sizeof text);
    LoadLibraryString(captionNumber, caption, sizeof caption);
    SetupMessageBox(nullptr, textNumber, text, caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

// The type manager takes effect only after a Windows restart: its own installer reported
// success, or setup placed the private library and driver in the system directory.
static bool TyxRestartNeeded()
{
    return (Globals.TyxRequested && MainRun.tyxDoneReceived && MainRun.tyxDoneResult == 0) ||
           (TyxRun.TyxInstallResult && TyxRun.TyxFilesPlaced);
}

// Once the type manager's own installer reported success, Windows must restart for it to
// run; the user may say no.
static void OfferRestart()
{
    if (!Globals.TyxRequested || !MainRun.tyxDoneReceived || !Globals.RebootAllowed ||
        MainRun.tyxDoneResult != 0)
        return;
    char text[256];
    LoadLibraryString(IDS_TYX_RESTART_NOTICE, text, sizeof text);
    int answer = Globals.RunAnswers.restart ? IDOK : IDCANCEL;
    answer = ShowLibraryMessage(nullptr, Globals.LanguageLibrary, text, MB_OKCANCEL,
                                IDS_TYX_RESTART_NOTICE, answer);
    RecordRestartAnswer(answer == IDOK);
    if (answer != IDOK)
        return;
    if (Globals.Unattended)
        SaveAnswerFileForResume(Globals.AnswerFilePath,
                                Globals.RunAnswers.log);  // the resumed run too
    KeepRecordingOverRestart();
    if (!RestartWindows())
        ShowLibraryString(IDS_QUIT_REFUSED);
}

// The answer file of the command line, or of a resumed unattended run, started; 0 when
// one was named and refused.
static int StartInstallerAnswers(const char* commandLine)
{
    char answerFile[260], resumedLog[260] = "";
    return !((AnswerFileArgument(commandLine, answerFile, sizeof answerFile) ||
              (Globals.RebootState == REBOOT_RESUME &&
               SavedAnswerFile(answerFile, sizeof answerFile, resumedLog, sizeof resumedLog))) &&
             !StartUnattended(answerFile, "installer", resumedLog));
}

// The viewer's broadcast messages and the language library beside setup's own file; 0
// after the fixed message when the library cannot be loaded.
static int LoadInstallerLanguage()
{
    char path[300];
    DWORD n = GetModuleFileNameA(Globals.SetupInstance, path, 260);
    char* slash = (n > 0 && n < 260) ? strrchr(path, '\\') : nullptr;
    if (slash)
        strcpy(slash + 1, "OQINLIB.DLL");
    else
        strcpy(path, "OQINLIB.DLL");
    Globals.ViewerQueryMessage = RegisterWindowMessageA("OrvexQuorvinQueryHello");
    Globals.ViewerResponseMessage = RegisterWindowMessageA("OrvexQuorvinResponseHello");

    Globals.LanguageLibrary = LoadLanguageLibrary(path);
    if (!Globals.LanguageLibrary) {
        ShowFixedText(IDS_FIXED_NO_LIBRARY);
        return 0;
    }
    return 1;
}

// The installer's checks before its window: the network, the Windows mode, no viewer
// and no other setup running, the script's product; 0 after the message of the first
// that fails.
static int PassInstallerChecks()
{
    if (!ProbeNetwork())
        return 0;
    if (CompatGetWinFlags() & WF_STANDARD) {
        ShowMessage(IDS_STANDARD_MODE);
        return 0;
    }
    char viewerClass[64];
    LoadStringA(Globals.SetupInstance, IDS_VIEWER_CLASS, viewerClass, sizeof viewerClass);
    if (FindWindowA(viewerClass, nullptr)) {
        ShowMessage(IDS_VIEWER_RUNNING);
        return 0;
    }
    if (FindWindowA(MAIN_WINDOW_CLASS, nullptr)) {
        ShowLibraryString(IDS_ONE_COPY_ONLY);
        return 0;
    }
    if (!CheckProductIdentity(Globals.SetupInstance)) {
        ShowLibraryString(IDS_BAD_SCRIPT);
        return 0;
    }
    return 1;
}

// The decompressor's work area for the whole message loop; 0 after the message when
// there is no memory for it.
static int AllocateWorkArea()
{
    HGLOBAL workArea = GlobalAlloc(GMEM_FIXED, DECOMPRESS_WORK_AREA_SIZE);
    Globals.DecompressWorkArea = workArea ? GlobalLock(workArea) : nullptr;
    if (!Globals.DecompressWorkArea) {
        ShowLibraryString(IDS_LOW_MEMORY);
        return 0;
    }
    return 1;
}

static void FreeWorkArea()
{
    HGLOBAL block = GlobalHandle(Globals.DecompressWorkArea);
    GlobalUnlock(block);
    GlobalFree(block);
    Globals.DecompressWorkArea = nullptr;
}

// The main window made, the agreement answered and the first command posted to it: the
// start, or for a resumed run the continuation with its saved choices. 0 when the window
// could not be made or the agreement was declined.
static int StartMainWindow()
{
    HWND window = nullptr;
    if (!RegisterSetupClasses(Globals.SetupInstance) ||
        !CreateMainWindow(Globals.SetupInstance, 0, &window))
        return 0;
    // The resumed run has started (its answers read, its checks passed): it is pending no
    // more, whatever the agreement's answer.
    if (Globals.RebootState == REBOOT_RESUME)
        EndResumeState(Globals.SetupInstance);
    if (Globals.Unattended ? !AgreementAnswered() : RunAgreement() != 1)
        return 0;
    RecordAnswers(ANSWER_GIVEN_AGREEMENT);
    if (Globals.RebootState == REBOOT_RESUME) {
        LoadSavedChoices(Globals.CurrentSetupRecord);
        MainRun.installBusy = 0;
        Globals.TyxRequested = Globals.CurrentSetupRecord->TyxSelected;
        MainRun.continueCount = 1;
        PostMessageA(window, WM_COMMAND, COMMAND_CONTINUE, 0);
    } else {
        PostMessageA(window, WM_COMMAND, COMMAND_START, 0);
    }
    return 1;
}

// The message loop, with the progress dialog's keyboard; the exit code of WM_QUIT.
static int RunMessageLoop()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (Globals.ProgressDialog && IsWindow(Globals.ProgressDialog) &&
            IsDialogMessageA(Globals.ProgressDialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}

static int RunInstallerRole(const char* commandLine)
{
    if (!StartInstallerAnswers(commandLine))
        return EndRun();
    StartRecording(commandLine);
    RecordAnswers(ANSWER_GIVEN_LANGUAGE);
    if (!LoadInstallerLanguage() || !PassInstallerChecks())
        return EndRun();
    // The answer can only allow what the script allows.
    if (Globals.Unattended)
        Globals.RebootAllowed = (int16_t)(Globals.RebootAllowed && Globals.RunAnswers.restart);
    if (!AllocateWorkArea())
        return EndRun();
    Globals.InstallSucceeded = 1;
    if (!StartMainWindow())
        return EndRun();

    int exitCode = RunMessageLoop();
    FreeWorkArea();
    PayloadClose(&InstallRun.Payload);

    ShowFinalMessage();
    OfferRestart();
    // A restart that nothing resumes after (the type manager's, in the middle of the file
    // work) ends the installation: its answers are written now.
    if (!(Globals.RestartRequested && Globals.RecordingResumes))
        FinishRecording(Globals.InstallSucceeded);
    CompatFreeLibrary(Globals.LanguageLibrary);
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);
    if (Globals.Unattended)
        return UnattendedExitCode(TyxRestartNeeded());
    return exitCode;
}

// SETUP.EXE /u=RECORD (and /verify=RECORD, /repair=RECORD): the undo needs neither the
// payload's installation nor the temporary copy, so it runs in the first start itself, and
// so does the repair, which reads its files straight out of the payload. false when the
// command line asks for none of them. A switch or /log= without a value, or two runs asked
// at once, is refused, and logged like any refusal.
static bool RunUninstallIfAsked(HINSTANCE instance, const char* commandLine, int* exitCode)
{
    UninstallArgs args;
    std::string error;
    if (!ParseUninstallArgs(commandLine, &args, &error) && error.empty())
        return false;
    Globals.SetupInstance = instance;
    if (args.verify) {
        *exitCode = RunVerify(args.record.c_str(), args.log.c_str(),
                              error.empty() ? nullptr : error.c_str());
        return true;
    }
    char viewerClass[64];
    LoadStringA(instance, IDS_VIEWER_CLASS, viewerClass, sizeof viewerClass);
    const bool viewerRunning = FindWindowA(viewerClass, nullptr) != nullptr;
    const char* refusal = error.empty() ? nullptr : error.c_str();
    *exitCode = args.repair ? RunRepair(args.record.c_str(), args.log.c_str(), viewerRunning,
                                        !args.quiet, refusal)
                            : RunUninstall(args.record.c_str(), args.log.c_str(), viewerRunning,
                                           !args.quiet, refusal);
    return true;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    int uninstalled;
    if (RunUninstallIfAsked(instance, commandLine, &uninstalled))
        return uninstalled;
    if (RunLineAfterSetupIfAsked(commandLine, kRunningAtom))
        return 0;
    if (GlobalFindAtomA(kRunningAtom)) {
        if (HWND other = FindWindowA(MAIN_WINDOW_CLASS, nullptr))
            SetForegroundWindow(other);
        return 0;
    }
    GlobalAddAtomA(kRunningAtom);
    Globals.SetupInstance = instance;
    Globals.CurrentSetupRecord = nullptr;
    Globals.AdminInstall = 0;
    Globals.LanguageCancelled = 0;

    Globals.RebootState = ReadRebootState();
    if (Globals.RebootState != REBOOT_RESUME)
        EndResumeState(instance);  // nothing is pending
    if (!ParseRelaunchArguments(commandLine) && Globals.RebootState == REBOOT_NORMAL_START)
        return RunBootstrapRole(commandLine);
    return RunInstallerRole(commandLine);
}
