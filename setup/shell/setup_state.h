// The installer's process-wide state: one copy, shared by every subsystem of setup.
// Sizes of the character buffers are part of the behaviour (paths are cut to them).
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/components.h"

// Where the installation of the viewer or of the type manager stands. The state file
// carries these numbers across a restart and may hold any other, which counts as none.
enum ComponentState : int16_t {
    STATE_NOT_STARTED = 0,
    STATE_UNDER_WAY = 1,
    STATE_DONE = 2,
};

// Per-run record of the installer role, owned by the main window from its creation to
// WM_DESTROY; dialogs reach it through their parent's window data.
struct SetupRecord {
    HINSTANCE Instance;
    HWND MainWindow;
    void* TargetFileInfo;  // open-file information of the output file being written
    char SourcePath[260];  // source directory with a trailing backslash
    int16_t TyxSelected;
    int16_t ViewerSelected;
    int16_t ViewerState;  // a ComponentState
    int16_t TyxState;     // a ComponentState
};

extern HINSTANCE SetupInstance;
extern HMODULE LanguageLibrary;
extern int16_t RebootState;  // as read at the start (reboot_state.h)
extern char SourceDirectory[260];
extern int16_t LanguageNumber;  // 1 to 11
extern int16_t AdminInstall;
extern int16_t WindowsOnNetwork;
extern int16_t SystemDirWritable;
extern int16_t AdminNetworkInstall;
extern int16_t NetworkNodeInstall;
extern int16_t LanguageCancelled;

extern void* DecompressWorkArea;  // 35256 bytes for the whole message loop
constexpr unsigned DECOMPRESS_WORK_AREA_SIZE = 35256;
extern int16_t InstallSucceeded;
extern int16_t RebootAllowed;
extern int16_t TyxRequested;

extern UINT ViewerQueryMessage;
extern UINT ViewerResponseMessage;

extern char InstallProduct[80];
extern char InstallMarket[80];
extern char InstallViewerVersion[80];

extern char SystemDirectory[260];
extern char WindowsDirectory[260];
extern char SetupDirectory[260];  // the temporary directory, with a trailing backslash
extern char DestinationDirectory[260];

extern HWND ProgressDialog;
extern int16_t CancelRequested;

extern SetupRecord* CurrentSetupRecord;  // NULL while no main window exists

// The type manager's outline-font and font-metrics directories (destination tokens
// PFB_DIR and PFM_DIR of the install script).
extern char PfbDirectory[260];
extern char PfmDirectory[260];

// The install script's GroupName (up to 63 characters): the Program Manager group of the
// program items; empty for the fixed group.
extern char ProgramGroupName[64];

// The components to install (COMPONENT_ bits); set by the section installer, narrowed by the
// destination dialog.
extern uint8_t ComponentSelection;

// The user's name and organisation, up to 28 characters each, asked before anything is
// installed and stamped into the program file afterwards.
constexpr int PERSONALIZATION_TEXT_SIZE = 29;
struct PersonalizationFields {
    char UserName[PERSONALIZATION_TEXT_SIZE];
    char Organisation[PERSONALIZATION_TEXT_SIZE];
};
extern PersonalizationFields PersonalizationRecord;
