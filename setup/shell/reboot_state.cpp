#include "setup/shell/reboot_state.h"

#include "compat/compat.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/setup_strings.h"

#include "setup/core/decimal.h"

#include <cstdlib>
#include <cstring>

// Path of the state file: the Windows directory, a backslash, setup's own state-file name.
static void StateFilePath(char* path, int size)
{
    UINT n = GetWindowsDirectoryA(path, size);
    if (n == 0 || n >= (UINT)size) {
        path[0] = '\0';
        return;
    }
    if (path[n - 1] != '\\' && n + 1 < (UINT)size) {
        path[n++] = '\\';
        path[n] = '\0';
    }
    LoadStringA(SetupInstance, IDS_STATE_FILE, path + n, size - n);
}

int16_t ReadRebootState(HINSTANCE)
{
    char path[260], value[23];
    StateFilePath(path, sizeof path);
    GetPrivateProfileStringA("States", "Reboot", "1", value, sizeof value, path);
    int16_t state = (int16_t)ReadDecimal(value);
    if (state != 1)
        WritePrivateProfileStringA("States", "Reboot", "1", path);
    return state;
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
    LanguageNumber = (int16_t)ReadDecimal(value);
    GetPrivateProfileStringA("States", "TYX", "0", value, sizeof value, path);
    record->TyxState = (int16_t)ReadDecimal(value);
    GetPrivateProfileStringA("States", "KEL", "0", value, sizeof value, path);
    record->ViewerState = (int16_t)ReadDecimal(value);
    GetPrivateProfileStringA("States", "PATH", "", SourceDirectory, 259, path);
    return 1;
}

void RemoveProgramFromRunLine(const char* run, const char* program, char* out, int size)
{
    int length = 0;
    out[0] = '\0';
    const char* p = run;
    while (*p) {
        while (*p == ' ' || *p == ',')
            p++;
        const char* start = p;
        while (*p && *p != ' ' && *p != ',')
            p++;
        int n = (int)(p - start);
        if (n == 0)
            break;
        if ((int)strlen(program) == n && CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, start, n,
                                                        program, n) == CSTR_EQUAL)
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

void RemoveSelfFromRun(HINSTANCE instance)
{
    char program[260], run[256], kept[256];
    DWORD n = GetModuleFileNameA(instance, program, sizeof program);
    if (n == 0 || n >= sizeof program)
        return;
    GetProfileStringA("windows", "run", "", run, sizeof run);
    if (!run[0])
        return;
    RemoveProgramFromRunLine(run, program, kept, sizeof kept);
    WriteProfileStringA("windows", "run", kept);
}

int RestartWindows() { return CompatRestartWindows(); }
