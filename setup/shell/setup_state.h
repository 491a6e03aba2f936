// The installer's process-wide state: one copy, shared by every subsystem of setup.
// Sizes of the character buffers are part of the behaviour (paths are cut to them).
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/plan/answers.h"
#include "setup/core/resources/components.h"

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

constexpr unsigned DECOMPRESS_WORK_AREA_SIZE = 35256;

// The user's name and organisation, up to 28 characters each, asked before anything is
// installed and stamped into the program file afterwards.
constexpr int PERSONALIZATION_TEXT_SIZE = 29;
struct PersonalizationFields {
    char UserName[PERSONALIZATION_TEXT_SIZE];
    char Organisation[PERSONALIZATION_TEXT_SIZE];
};

// The state of the setup process, from the start to its exit: what the start found out,
// the directories, the answers of the person or the answer file, and how the run ended.
// One copy, Globals, set up by the entry point; the main window's run and the copy engine
// and the type manager keep their own (InstallRun, TyxRun).
struct SetupGlobals {
    HINSTANCE SetupInstance;
    HMODULE LanguageLibrary;
    int16_t RebootState;  // as read at the start (reboot_state.h)
    char SourceDirectory[260];
    int16_t LanguageNumber;  // 1 to 11
    int16_t AdminInstall;
    int16_t WindowsOnNetwork;
    int16_t SystemDirWritable;
    int16_t AdminNetworkInstall;
    int16_t NetworkNodeInstall;
    int16_t LanguageCancelled;

    void* DecompressWorkArea;  // DECOMPRESS_WORK_AREA_SIZE bytes for the whole message loop
    int16_t InstallSucceeded;
    int16_t RebootAllowed = 1;
    int16_t TyxRequested;

    UINT ViewerQueryMessage;
    UINT ViewerResponseMessage;
    int16_t ViewerAnswered;  // a running viewer answered the start broadcast
    UINT TyxDoneMessage;     // "TYX:Install:Done"

    char InstallProduct[80];
    char InstallMarket[80];
    char InstallViewerVersion[80];

    char SystemDirectory[260];
    char WindowsDirectory[260];
    char SetupDirectory[260];  // the temporary directory, with a trailing backslash
    char DestinationDirectory[260];
    // How much of DestinationDirectory was there before the destination dialog made the
    // rest; 0 when the dialog made none of it or did not run.
    int16_t DestinationExistingLength;

    HWND ProgressDialog;
    int16_t CancelRequested;

    SetupRecord* CurrentSetupRecord;  // NULL while no main window exists

    // The type manager's outline-font and font-metrics directories (destination tokens
    // PFB_DIR and PFM_DIR of the install script).
    char PfbDirectory[260];
    char PfmDirectory[260];

    // The install script's GroupName (up to 63 characters): the Program Manager group of
    // the program items; empty for the fixed group.
    char ProgramGroupName[64];

    // The components to install (COMPONENT_ bits); set by the section installer, narrowed
    // by the destination dialog.
    uint8_t ComponentSelection;

    PersonalizationFields PersonalizationRecord;

    // Unattended installation (unattended.h).
    int16_t Unattended;  // 1 when an answer file drives the run
    Answers RunAnswers;
    char AnswerFilePath[260];  // absolute
    // Set once the installation starts changing the machine (the first section); a failure
    // before that ends with EXIT_NOTHING_CHANGED, after it with EXIT_FAILED.
    int16_t InstallChangedSystem;
    // The installer copy's exit code, which the bootstrap of an unattended run waits for.
    int RelaunchExitCode;

    // SETUP.EXE /r= (setup/app/answer_recording.h): the answer file written when the run
    // ends ("" when none is asked for), and the answers given so far (ANSWER_GIVEN_ bits).
    char RecordFilePath[260];
    Answers RecordedAnswers;
    unsigned RecordedGiven;
    // Set once the answers so far are saved for the run that resumes after a restart, which
    // then writes the file.
    int16_t RecordingResumes;

    // Set once RestartWindows (reboot_state.h) was not refused.
    int16_t RestartRequested;
};
extern SetupGlobals Globals;
