// setup's entry point: one program, two roles. The first start from the distribution
// medium unpacks what the installer needs and relaunches a copy of itself (bootstrap
// role); the copy, recognised by its relaunch command line, runs the installation
// (installer role).
#include "banner.h"
#include "compat.h"
#include "messages.h"
#include "reboot_state.h"
#include "relaunch_args.h"
#include "setup_state.h"
#include "setup_strings.h"
#include "startup_checks.h"

#ifdef SETUP_HAS_BOOTSTRAP
#include "bootstrap.h"
#include "payload.h"
#endif

#include <cstring>

static const char kRunningAtom[] = "OQ:Installer:Running:Atom";
static const char kMainWindowClass[] = "VR:Shell:Class";

// A captionless stop box with one of setup's own fixed texts.
static void ShowFixedText(UINT id)
{
    char text[64];
    LoadStringA(SetupInstance, id, text, sizeof text);
    MessageBoxA(nullptr, text, nullptr, MB_SYSTEMMODAL | MB_ICONSTOP);
}

static int RunBootstrapRole(const char* commandLine)
{
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);  // the copy we start must not take itself for a second start
    if (WantsAdminInstall(commandLine))
        AdminInstall = 1;
#ifdef SETUP_HAS_BOOTSTRAP
    if (!RunBootstrap() && !LanguageCancelled)
        ShowFixedText(IDS_FIXED_BOOTSTRAP_FAILED);
    PayloadClose();
#else
    ShowFixedText(IDS_FIXED_BOOTSTRAP_FAILED);
#endif
    return 0;
}

// Ends the installer role before its message loop: the end of the task releases the
// main window and the work area.
static int EndRun()
{
    if (LanguageLibrary)
        CompatFreeLibrary(LanguageLibrary);
    if (ATOM atom = GlobalFindAtomA(kRunningAtom))
        GlobalDeleteAtom(atom);
    return 0;
}

static void ShowLibraryString(UINT number)
{
    char text[128];
    LoadLibraryString(number, text, sizeof text);
    ShowLibraryMessage(nullptr, LanguageLibrary, text, MB_OK);
}

static int RunInstallerRole()
{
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
        ShowMessage(457);
        return EndRun();
    }
    char viewerClass[64];
    LoadStringA(SetupInstance, IDS_VIEWER_CLASS, viewerClass, sizeof viewerClass);
    if (FindWindowA(viewerClass, nullptr)) {
        ShowMessage(275);
        return EndRun();
    }
    if (FindWindowA(kMainWindowClass, nullptr)) {
        ShowLibraryString(78);
        return EndRun();
    }
    if (!CheckProductIdentity(SetupInstance)) {
        ShowLibraryString(79);
        return EndRun();
    }
    HGLOBAL workArea = GlobalAlloc(GMEM_FIXED, DECOMPRESS_WORK_AREA_SIZE);
    DecompressWorkArea = workArea ? GlobalLock(workArea) : nullptr;
    if (!DecompressWorkArea) {
        ShowLibraryString(207);
        return EndRun();
    }
    InstallSucceeded = 1;

    // The main window, the agreement and the installation run are not part of this build
    // yet: the run ends here as it does when the main window cannot be made.
    if (!RegisterBannerClass(SetupInstance))
        return EndRun();
    return EndRun();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    if (GlobalFindAtomA(kRunningAtom)) {
        if (HWND other = FindWindowA(kMainWindowClass, nullptr))
            SetForegroundWindow(other);
        return 0;
    }
    GlobalAddAtomA(kRunningAtom);
    SetupInstance = instance;
    CurrentSetupRecord = nullptr;
    TimerRunning = 0;
    AdminInstall = 0;
    LanguageCancelled = 0;

    RemoveSelfFromRun(instance);
    RebootState = ReadRebootState(instance);
    if (!ParseRelaunchArguments(commandLine) && RebootState == 1)
        return RunBootstrapRole(commandLine);
    return RunInstallerRole();
}
