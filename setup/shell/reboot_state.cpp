#include "setup/shell/reboot_state.h"

#include "compat/compat.h"
#include "setup/core/resources/setup_strings.h"
#include "setup/shell/setup_state.h"

#include "setup/core/formats/decimal.h"
#include "setup/core/formats/path_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Beyond this the run= line is left alone rather than read in part (a profile value is far
// shorter in practice).
constexpr size_t RUN_LINE_LIMIT = 1 << 20;

// Path of the state file: the Windows directory, a backslash, setup's own state-file name.
static void StateFilePath(char* path, int size)
{
    UINT n = GetWindowsDirectoryA(path, size);
    if (n == 0 || n >= (UINT)size) {
        path[0] = '\0';
        return;
    }
    char name[64] = "";
    LoadStringA(Globals.SetupInstance, IDS_STATE_FILE, name, sizeof name);
    JoinPath(path, (size_t)size, path, name, JOIN_CUT);
}

static void ResetRebootState(const char* path)
{
    WritePrivateProfileStringA("States", "Reboot", "1", path);
}

int16_t ReadRebootState()
{
    char path[260], value[23];
    StateFilePath(path, sizeof path);
    GetPrivateProfileStringA("States", "Reboot", "1", value, sizeof value, path);
    int16_t state = (int16_t)ReadDecimal(value);
    if (state != REBOOT_NORMAL_START && state != REBOOT_RESUME)
        ResetRebootState(path);
    return state;
}

// The answer file of an unattended run that a restart interrupts, and its log made absolute
// by the first start: keys of their own, removed once the resumed run has started.
static const char kAnswerFileKey[] = "AnswerFile";
static const char kAnswerLogKey[] = "AnswerLog";

void SaveAnswerFileForResume(const char* answerFile, const char* log)
{
    char path[260];
    StateFilePath(path, sizeof path);
    WritePrivateProfileStringA("States", kAnswerFileKey, answerFile, path);
    WritePrivateProfileStringA("States", kAnswerLogKey, log[0] ? log : nullptr, path);
}

int SavedAnswerFile(char* answerFile, int size, char* log, int logSize)
{
    char path[260];
    StateFilePath(path, sizeof path);
    GetPrivateProfileStringA("States", kAnswerLogKey, "", log, (DWORD)logSize, path);
    GetPrivateProfileStringA("States", kAnswerFileKey, "", answerFile, (DWORD)size, path);
    return answerFile[0] != '\0';
}

static const char kRecordFileKey[] = "RecordFile";
static const char kRecordSoFarKey[] = "RecordSoFar";
static const char kRecordGivenKey[] = "RecordGiven";

void SaveRecordingForResume(const char* recordFile, const char* soFar, unsigned given)
{
    char path[260], number[16];
    StateFilePath(path, sizeof path);
    snprintf(number, sizeof number, "%u", given);
    WritePrivateProfileStringA("States", kRecordFileKey, recordFile, path);
    WritePrivateProfileStringA("States", kRecordSoFarKey, soFar, path);
    WritePrivateProfileStringA("States", kRecordGivenKey, number, path);
}

int SavedRecording(char* recordFile, char* soFar, int size, unsigned* given)
{
    char path[260], number[16];
    StateFilePath(path, sizeof path);
    GetPrivateProfileStringA("States", kRecordFileKey, "", recordFile, (DWORD)size, path);
    GetPrivateProfileStringA("States", kRecordSoFarKey, "", soFar, (DWORD)size, path);
    GetPrivateProfileStringA("States", kRecordGivenKey, "0", number, sizeof number, path);
    *given = (unsigned)ReadDecimal(number);
    return recordFile[0] != '\0';
}

void EndResumeState(HINSTANCE instance)
{
    char path[260], value[23];
    StateFilePath(path, sizeof path);
    GetPrivateProfileStringA("States", "Reboot", "1", value, sizeof value, path);
    if (ReadDecimal(value) == REBOOT_RESUME)
        ResetRebootState(path);
    for (const char* key :
         {kAnswerFileKey, kAnswerLogKey, kRecordFileKey, kRecordSoFarKey, kRecordGivenKey}) {
        GetPrivateProfileStringA("States", key, "", value, sizeof value, path);
        if (value[0])
            WritePrivateProfileStringA("States", key, nullptr, path);
    }
    RemoveSelfFromRun(instance);
}

static int16_t IsChosen(const char* value) { return lstrcmpiA(value, "Y") == 0; }

int LoadSavedChoices(SetupRecord* record)
{
    char path[260], value[79];
    StateFilePath(path, sizeof path);
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return 0;
    GetPrivateProfileStringA("Settings", "TYX", "No", value, sizeof value, path);
    record->TyxSelected = IsChosen(value);
    GetPrivateProfileStringA("Settings", "KEL", "No", value, sizeof value, path);
    record->ViewerSelected = IsChosen(value);
    GetPrivateProfileStringA("Settings", "LAN", "1", value, sizeof value, path);
    Globals.LanguageNumber = (int16_t)ReadDecimal(value);
    GetPrivateProfileStringA("States", "TYX", "0", value, sizeof value, path);
    record->TyxState = (int16_t)ReadDecimal(value);
    GetPrivateProfileStringA("States", "KEL", "0", value, sizeof value, path);
    record->ViewerState = (int16_t)ReadDecimal(value);
    GetPrivateProfileStringA("States", "PATH", "", Globals.SourceDirectory, 259, path);
    return 1;
}

int SavedViewerPending()
{
    char path[260], value[79];
    StateFilePath(path, sizeof path);
    GetPrivateProfileStringA("Settings", "KEL", "No", value, sizeof value, path);
    if (!IsChosen(value))
        return 0;
    GetPrivateProfileStringA("States", "KEL", "0", value, sizeof value, path);
    return ReadDecimal(value) == STATE_NOT_STARTED;
}

// The next program of a run= line: *start and its length, 0 at the end. Programs are
// separated by blanks and commas.
static int NextRunToken(const char** p, const char** start)
{
    while (**p == ' ' || **p == ',')
        (*p)++;
    *start = *p;
    while (**p && **p != ' ' && **p != ',')
        (*p)++;
    return (int)(*p - *start);
}

void RemoveProgramFromRunLine(const char* run, const char* program, char* out, int size)
{
    int length = 0;
    out[0] = '\0';
    const char* p = run;
    const char* start;
    while (int n = NextRunToken(&p, &start)) {
        if ((int)strlen(program) == n && CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE,
                                                        start, n, program, n) == CSTR_EQUAL)
            continue;
        int need = (length ? 1 : 0) + n;
        if (length + need >= size)
            break;
        if (length)
            out[length++] = ' ';
        memcpy(out + length, start, n);
        length += n;
        out[length] = '\0';
    }
}

// The whole run= value, however long: the line is written back, so a cut would stop the
// programs at its tail from starting with Windows. "" when it is empty or cannot be held.
static std::string ReadRunLine()
{
    std::string run(256, '\0');
    for (;;) {
        DWORD n = GetProfileStringA("windows", "run", "", &run[0], (DWORD)run.size());
        if (n + 1 < run.size()) {  // a value that filled the buffer may have been cut
            run.resize(n);
            return run;
        }
        if (run.size() >= RUN_LINE_LIMIT)
            return "";
        run.resize(run.size() * 2);
    }
}

void RemoveSelfFromRun(HINSTANCE instance)
{
    char program[260];
    DWORD n = GetModuleFileNameA(instance, program, sizeof program);
    if (n == 0 || n >= sizeof program)
        return;
    std::string run = ReadRunLine();
    if (run.empty())
        return;
    std::string kept(run.size() + 1, '\0');
    RemoveProgramFromRunLine(run.c_str(), program, &kept[0], (int)kept.size());
    WriteProfileStringA("windows", "run", kept.c_str());
}

// Under Wine the restart is emulated and nothing starts the run= programs afterwards: a
// copy of setup started with this switch and an inherited handle of setup's process waits
// until setup has ended and its running-instance atom is gone, then starts them in order,
// as Windows did at its start. The programs on the line then include setup itself when an
// installation is to resume.
static const char kRunLineSwitch[] = "/start-run-line-after=";
constexpr DWORD ATOM_WAIT_LIMIT_MS = 30000, ATOM_POLL_MS = 100;

static int StartRunLineCopy()
{
    char program[MAX_PATH], command[MAX_PATH + 64];
    DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    if (n == 0 || n >= sizeof program)
        return 0;
    HANDLE self;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE, TRUE, 0))
        return 0;
    snprintf(command, sizeof command, "\"%s\" %s%llu", program, kRunLineSwitch,
             (unsigned long long)(uintptr_t)self);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    int started = CreateProcessA(program, command, nullptr, nullptr, TRUE, DETACHED_PROCESS,
                                 nullptr, nullptr, &startup, &process);
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(self);
    return started;
}

int RunLineAfterSetupIfAsked(const char* commandLine, const char* runningAtom)
{
    size_t n = strlen(kRunLineSwitch);
    if (strncmp(commandLine, kRunLineSwitch, n) != 0)
        return 0;
    HANDLE setup = (HANDLE)(uintptr_t)strtoull(commandLine + n, nullptr, 10);
    WaitForSingleObject(setup, INFINITE);  // an invalid handle returns at once
    CloseHandle(setup);
    for (DWORD waited = 0; GlobalFindAtomA(runningAtom) && waited < ATOM_WAIT_LIMIT_MS;
         waited += ATOM_POLL_MS)
        Sleep(ATOM_POLL_MS);
    std::string run = ReadRunLine();
    const char* p = run.c_str();
    const char* start;
    while (int length = NextRunToken(&p, &start)) {
        std::string program(start, (size_t)length);
        WinExec(program.c_str(), SW_SHOWNORMAL);
    }
    return 1;
}

int RestartWindows()
{
    static int runLineCopyStarted;  // one emulated restart starts the run= programs once
    int result = CompatRestartWindows();
    if (result == COMPAT_RESTART_EMULATED && !runLineCopyStarted)
        runLineCopyStarted = StartRunLineCopy();
    if (result != COMPAT_RESTART_REFUSED)
        Globals.RestartRequested = 1;
    return result != COMPAT_RESTART_REFUSED;
}
