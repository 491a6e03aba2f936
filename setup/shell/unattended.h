// Unattended installation: an answer file (setup /s=PATH) stands in for the person at the
// dialogs, and a log of JSON lines tells afterwards what was done. Every message box of
// setup goes through SetupMessageBox, which in this mode writes the box to the log and
// answers it instead of waiting.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/plan/answers.h"
#include "setup/core/plan/plan.h"

struct LogRecord;

// Exit codes of an unattended run (without /s= every exit code stays as it was).
enum UnattendedExit {
    EXIT_INSTALLED = 0,
    EXIT_NOTHING_CHANGED = 1,  // declined or refused before anything was changed
    EXIT_FAILED = 2,           // failed during the installation
    EXIT_RESTART_NEEDED = 3,   // a restart is needed and the answers do not allow it
};

// Reads and checks the answer file at path (made absolute), opens the log it names (made
// absolute too; resumedLog, when not empty, is the path the first start made of it) and
// writes the start record; from then on Unattended is 1. 0 when the file cannot be read or
// is refused: the reason is in the log when one could be opened. role names the process in
// the start record ("bootstrap", "installer").
int StartUnattended(const char* path, const char* role, const char* resumedLog = nullptr);

// Appends one record to the log and flushes it; nothing without a log.
void WriteLog(LogRecord& record);
// The final outcome of the run: its exit code and what happened.
void LogOutcome(int exitCode, const char* what);

// A message box with the language library's (or setup's own) string `number` already
// loaded into text. Interactive: shown as asked. Unattended: written to the log with its
// number and text and answered with `answer`, or with the box's default button when
// answer is 0.
int SetupMessageBox(HWND owner, UINT number, const char* text, const char* caption, UINT style,
                    int answer = 0);

// Where an action is carried out, for its log record: the section ("" for the run's own
// steps) and the pass.
struct LogContext {
    const char* LogSectionName;
    int LogPass;
};
// An action of the plan's vocabulary in the given section and pass.
PlanAction LoggedAction(PlanActionKind kind, const LogContext& where);
// A planned action as carried out: in the given section and pass, without the plan's note
// of a problem (the result says what came of it).
PlanAction LoggedAction(const PlanAction& planned, const LogContext& where);
// Logs a carried-out action with its result ("done", "skipped", "kept", "failed") and, for
// a failure, the system's error code when there is one.
void LogAction(const PlanAction& action, const char* result, unsigned long systemError = 0);

// The exit code of an unattended installer run that ended in its message loop;
// restartNeeded: the type manager needs Windows restarted, which counts as done once
// RestartWindows was not refused.
int UnattendedExitCode(bool restartNeeded);
