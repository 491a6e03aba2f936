// The state file through which an installation spans a Windows restart, and the run= line
// of WIN.INI that starts setup again afterwards.
#pragma once

#include <windows.h>

#include <cstdint>

struct SetupRecord;

// The [States] Reboot value of the state file: a normal start, or the resume after a
// Windows restart; any other number starts the installer role without resume.
enum : int16_t {
    REBOOT_NORMAL_START = 1,
    REBOOT_RESUME = 3,
};

// The Reboot value, reset to REBOOT_NORMAL_START in the file when it was anything but that
// or REBOOT_RESUME; a resume stays pending until EndResumeState.
int16_t ReadRebootState();
int LoadSavedChoices(SetupRecord* record);
// Whether the saved choices still have the viewer to install (chosen, not yet begun): only
// then does the resumed run ask for the personalization.
int SavedViewerPending();
void RemoveSelfFromRun(HINSTANCE instance);
// The answer file of an unattended run kept over a restart ([States] AnswerFile) with the
// absolute path of its log ([States] AnswerLog, "" for the default log), and their reading
// by the resumed run: 1 and the paths, or 0.
void SaveAnswerFileForResume(const char* answerFile, const char* log);
int SavedAnswerFile(char* answerFile, int size, char* log, int logSize);
// The answer file an interactive run records (SETUP.EXE /r=) kept over a restart ([States]
// RecordFile), with the file of its answers so far ([States] RecordSoFar) and which of them
// were given ([States] RecordGiven, ANSWER_GIVEN_ bits), and their reading by the resumed
// run: 1 and the paths, or 0.
void SaveRecordingForResume(const char* recordFile, const char* soFar, unsigned given);
int SavedRecording(char* recordFile, char* soFar, int size, unsigned* given);
// Once a resumed run has really started (or there is nothing to resume): Reboot back to
// REBOOT_NORMAL_START, the saved answer files forgotten, setup off the run= line. A resumed run
// that ends before this leaves the installation pending for the next start.
void EndResumeState(HINSTANCE instance);
// 0 when an application refused to end the session; otherwise the restart was requested
// (under Wine, where it is emulated, a copy of setup then starts the run= programs once
// setup has ended: see RunLineAfterSetupIfAsked).
int RestartWindows();
// 1 when commandLine is that copy's internal one: it waited for setup's end and started
// the run= programs. 0 for any other command line, untouched.
int RunLineAfterSetupIfAsked(const char* commandLine, const char* runningAtom);

// The run= value with every token equal to `program` (ignoring case) removed, the rest
// joined by single blanks. Tokens are separated by blanks and commas.
void RemoveProgramFromRunLine(const char* run, const char* program, char* out, int size);
