// Unattended installation; see unattended.h.
#include "setup/shell/unattended.h"

#include "setup/core/plan/install_rules.h"
#include "setup/core/plan/log_record.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"

#include <cstdio>
#include <cstring>
#include <string>

static HANDLE LogFile = INVALID_HANDLE_VALUE;

static const char kDefaultLogName[] = "QUORVIN.LOG";
// What the installation selects when the answers name no components: the destination
// dialog's selection.
static const uint8_t DEFAULT_COMPONENTS = (uint8_t)DestinationDialogSelection(StartSelection());

// What the run installs when the answers name no components, which decides whether Name is
// required: a resumed installation installs the viewer's components only while its saved
// choices still have the viewer to install (a run that resumes after the type manager's
// restart asks no name); a fresh one takes the dialog's selection.
static uint8_t ComponentsWithoutAnswer()
{
    return Globals.RebootState == REBOOT_RESUME && !SavedViewerPending() ? 0 : DEFAULT_COMPONENTS;
}

// The log is appended to, never truncated: several runs may share it, and the bootstrap
// and the installer copy write it one after the other.
static int OpenLog(const char* path)
{
    LogFile = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return LogFile != INVALID_HANDLE_VALUE;
}

static void OpenDefaultLog()
{
    char path[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, path);
    if (n == 0 || n + sizeof kDefaultLogName >= sizeof path)
        return;
    strcat(path, kDefaultLogName);
    OpenLog(path);
}

void WriteLog(LogRecord& record)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    const std::string& line = record.end();
    DWORD written;
    WriteFile(LogFile, line.data(), (DWORD)line.size(), &written, nullptr);
    FlushFileBuffers(LogFile);  // a crash leaves the log up to the last record
}

void LogOutcome(int exitCode, const char* what)
{
    LogRecord record("outcome");
    record.number("exit", exitCode).text("result", what);
    WriteLog(record);
}

static int ReadWholeFile(const char* path, std::string* text)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD size = GetFileSize(file, nullptr), got = 0;
    int ok = size != INVALID_FILE_SIZE && size <= ANSWER_FILE_LIMIT;
    if (ok) {
        text->resize(size);
        ok = ReadFile(file, &(*text)[0], size, &got, nullptr) && got == size;
    }
    CloseHandle(file);
    return ok;
}

// The destination must lie on a drive that exists: checked before anything is changed.
static int DestinationDriveExists(const char* destination)
{
    if (!destination[0])
        return 1;
    char root[4] = {destination[0], ':', '\\', '\0'};
    UINT type = GetDriveTypeA(root);
    return type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

// A relative Log= is made absolute against the working directory of the first start; the
// installer copy shares that directory, and a resumed run gets the path from the state file.
static void MakeLogAbsolute(const char* resumedLog)
{
    if (resumedLog && resumedLog[0]) {
        lstrcpynA(Globals.RunAnswers.log, resumedLog, sizeof Globals.RunAnswers.log);
        return;
    }
    char full[sizeof Globals.RunAnswers.log];
    DWORD n = Globals.RunAnswers.log[0]
                  ? GetFullPathNameA(Globals.RunAnswers.log, sizeof full, full, nullptr)
                  : 0;
    if (n > 0 && n < sizeof full)
        memcpy(Globals.RunAnswers.log, full, n + 1);
}

int StartUnattended(const char* path, const char* role, const char* resumedLog)
{
    DWORD n =
        GetFullPathNameA(path, sizeof Globals.AnswerFilePath, Globals.AnswerFilePath, nullptr);
    if (n == 0 || n >= sizeof Globals.AnswerFilePath)
        lstrcpynA(Globals.AnswerFilePath, path, sizeof Globals.AnswerFilePath);
    Globals.Unattended = 1;  // even a refused file must not lead to a dialog

    std::string text;
    char reason[ANSWER_REASON_SIZE] = "";
    int read = ReadWholeFile(Globals.AnswerFilePath, &text);
    DWORD readError = GetLastError();
    int valid = read && ReadAnswers(text.data(), text.size(), ComponentsWithoutAnswer(),
                                    &Globals.RunAnswers, reason, sizeof reason);
    MakeLogAbsolute(resumedLog);
    int logOpened = !Globals.RunAnswers.log[0] || OpenLog(Globals.RunAnswers.log);
    DWORD logError = GetLastError();
    if (LogFile == INVALID_HANDLE_VALUE)
        OpenDefaultLog();

    LogRecord start("start");
    start.text("role", role).text("answers", Globals.AnswerFilePath);
    WriteLog(start);
    if (!read)
        snprintf(reason, sizeof reason, "the answer file cannot be read (error %lu)", readError);
    else if (!logOpened)
        snprintf(reason, sizeof reason, "Log: \"%s\" cannot be opened (error %lu)",
                 Globals.RunAnswers.log, logError);
    else if (valid && !DestinationDriveExists(Globals.RunAnswers.destination))
        snprintf(reason, sizeof reason, "Destination: drive %c: does not exist",
                 Globals.RunAnswers.destination[0]);
    else if (valid)
        return 1;
    LogOutcome(EXIT_NOTHING_CHANGED, reason);
    return 0;
}

// The button a box would take when the person pressed Enter.
static int DefaultButton(UINT style)
{
    UINT buttons = style & MB_TYPEMASK, which = (style & MB_DEFMASK) >> 8;
    static const int kButtons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    if (buttons > MB_RETRYCANCEL || which > 2)
        return IDOK;
    return kButtons[buttons][which];
}

static const char* ButtonName(int button)
{
    switch (button) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    }
    return "";
}

int SetupMessageBox(HWND owner, UINT number, const char* text, const char* caption, UINT style,
                    int answer)
{
    if (!Globals.Unattended)
        return MessageBoxA(owner, text, caption, style);
    int button = answer ? answer : DefaultButton(style);
    LogRecord record("message");
    record.number("number", number).text("text", text).text("answer", ButtonName(button));
    WriteLog(record);
    return button;
}

PlanAction LoggedAction(PlanActionKind kind, const LogContext& where)
{
    PlanAction action;
    action.kind = kind;
    action.pass = where.LogPass;
    action.section = where.LogSectionName;
    return action;
}

PlanAction LoggedAction(const PlanAction& planned, const LogContext& where)
{
    PlanAction action = planned;
    action.pass = where.LogPass;
    action.section = where.LogSectionName;
    action.problem.clear();
    action.stops = false;
    return action;
}

void LogAction(const PlanAction& action, const char* result, unsigned long systemError)
{
    if (LogFile == INVALID_HANDLE_VALUE)
        return;
    LogRecord record = LogRecord::Extending(PlanActionJson(action));
    record.text("result", result);
    if (systemError)
        record.number("error", (long long)systemError);
    WriteLog(record);
}

int UnattendedExitCode(bool restartNeeded)
{
    int code = !Globals.InstallSucceeded
                   ? (Globals.InstallChangedSystem ? EXIT_FAILED : EXIT_NOTHING_CHANGED)
               : restartNeeded && !Globals.RestartRequested ? EXIT_RESTART_NEEDED
                                                            : EXIT_INSTALLED;
    static const char* const kResults[] = {"installed", "nothing changed",
                                           "failed during the installation",
                                           "a restart is needed and was not allowed"};
    // Allowed but not made: an application refused to end (its message is logged).
    LogOutcome(code, code == EXIT_RESTART_NEEDED && Globals.RebootAllowed
                         ? "a restart is needed and an application refused it"
                         : kResults[code]);
    return code;
}
