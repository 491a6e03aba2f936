// The installer role's main window: never shown, it owns the SetupRecord and a one-second
// timer, and moves the installation forward with two commands: 1 (start: the options
// step) and 2 (continue: install the viewer, then start the type manager's own installer
// and wait for it to report).
#pragma once

#include <windows.h>

#include <cstdint>

struct SetupRecord;

enum {
    COMMAND_START = 1,
    COMMAND_CONTINUE = 2
};
constexpr UINT TIMER_POLL = 1;

// The main window's class, by which a second setup finds the first.
constexpr char MAIN_WINDOW_CLASS[] = "VR:Shell:Class";

// The main window's progress through the run; reset when the window is made.
struct MainWindowRun {
    int16_t timerRunning;
    int16_t installBusy;      // a command is installing: the timer does not poll meanwhile
    int16_t continueCount;    // commands 2 taken (a resume starts at one); the poll needs two
    int16_t tyxDoneReceived;  // the type manager's installer reported its end
    int16_t tyxDoneResult;    // and its result, 0 for success
};
extern MainWindowRun MainRun;

// The "Banner" control class and the main window class; 0 when either cannot be registered.
int RegisterSetupClasses(HINSTANCE instance);
// Opens the payload of setup's own file, creates the window and starts its timer; 0 on
// any failure (nothing is shown).
int CreateMainWindow(HINSTANCE instance, int show, HWND* window);
// PfmDirectory and PfbDirectory from TYX.INI [Setup] in the Windows directory.
int ReadFontDirectories();
INT_PTR ShowOptionsDialog(HWND window);
int OnStartCommand(HWND window);
int OnContinueCommand(HWND window);
// Starts the type manager's installer from the source directory; 1 when it runs (state
// then 1), 0 when the user gave up.
int LaunchTyxInstaller(HWND window, SetupRecord* record, int mode, UINT stringNumber,
                       int16_t* state);
void PollExternalInstaller(HWND window);
LRESULT CALLBACK MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The installer's command line: the quoted program path (source path and the first word
// of program, e.g. "INSTALL.EXE -f") and the rest of program, then with mode 1 " -lXXX"
// when LanguageNumber is not the Windows default, then " /a" for an administrator
// installation. 0 when it does not fit.
int BuildTyxInstallerCommand(const char* sourcePath, const char* program, int mode, char* out,
                             int size);
// The language string explaining a start error of the installer: 112 to 130 for the
// errors 0 to 18, 131 for any larger one.
UINT TyxStartErrorString(UINT result);
