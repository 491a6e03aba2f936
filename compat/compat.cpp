/*
 * Gives Win32 programs the Win16 meaning of processor flags, drive types, module usage counts and
 * restarting Windows. Flags and drive types honour environment overrides before the system is
 * asked. A fixed table pairs each module loaded through CompatLoadLibrary with its count, so
 * freeing and usage queries see only those references. The restart asks other programs' top-level
 * windows in turn and, only when every one agrees, either tells them the session ends under Wine
 * or requests a reboot.
 */
#include "compat/compat.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

DWORD CompatGetWinFlags()
{
    char value[32];
    DWORD n = GetEnvironmentVariableA("QUORVIN_COMPAT_WINFLAGS", value, sizeof value);
    // An unset variable gives 0 and a value too long gives its needed size, so both fall back to
    // the defaults; base 0 accepts 0x hex, leading-0 octal or decimal.
    if (n > 0 && n < sizeof value)
        return (DWORD)strtoul(value, nullptr, 0);
    return WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87;
}

UINT CompatGetDriveType(int drive)
{
    if (drive < 0 || drive > 25)
        return 0;
    char letter = (char)('A' + drive);
    char remote[64];
    DWORD n = GetEnvironmentVariableA("QUORVIN_COMPAT_NETWORK_DRIVES", remote, sizeof remote);
    // Each character is compared with the letter ignoring case, so separators between letters do
    // no harm.
    if (n > 0 && n < sizeof remote) {
        for (const char* p = remote; *p; p++)
            if (toupper((unsigned char)*p) == letter)
                return COMPAT_DRIVE_REMOTE;
    }
    char root[4] = {letter, ':', '\\', '\0'};
    switch (GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE: return COMPAT_DRIVE_REMOVABLE;
    case DRIVE_FIXED:
    case DRIVE_CDROM:  // Windows itself never runs from one, so it counts as a local drive
    case DRIVE_RAMDISK: return COMPAT_DRIVE_FIXED;
    case DRIVE_REMOTE: return COMPAT_DRIVE_REMOTE;
    default: return 0;
    }
}

// A handful of libraries at most; a fixed table keeps this free of allocation.
struct ModuleUse {
    HMODULE module;
    int count;
};
static ModuleUse g_uses[16];

static ModuleUse* FindUse(HMODULE module)
{
    // A slot with count 0 is free, whatever module it last held.
    for (ModuleUse& u : g_uses)
        if (u.module == module && u.count > 0)
            return &u;
    return nullptr;
}

HMODULE CompatLoadLibrary(const char* path)
{
    // Each call takes its own system reference, so every counted use is matched by one FreeLibrary
    // later.
    HMODULE module = LoadLibraryA(path);
    if (!module)
        return nullptr;
    if (ModuleUse* u = FindUse(module)) {
        u->count++;
        return module;
    }
    for (ModuleUse& u : g_uses)
        if (u.count == 0) {
            u.module = module;
            u.count = 1;
            return module;
        }
    FreeLibrary(module);  // table full: refuse rather than lose count
    return nullptr;
}

void CompatFreeLibrary(HMODULE module)
{
    // A module not counted here is left loaded; the count and the system reference drop together.
    if (ModuleUse* u = FindUse(module)) {
        u->count--;
        FreeLibrary(module);
    }
}

int CompatGetModuleUsage(HMODULE module)
{
    ModuleUse* u = FindUse(module);
    return u ? u->count : 0;
}

int CompatRunningOnWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") ? 1 : 0;
}

// The top-level windows that a restart asks: those of other programs, not setup's own and
// not the desktop's or the shell's (they are the session, not programs in it).
struct SessionWindows {
    // Process ids whose windows are never asked: setup's, the desktop window's and the shell
    // window's.
    DWORD skipped[3];
    std::vector<HWND> windows;
};

static DWORD ProcessOf(HWND window)
{
    DWORD process = 0;
    // A null window, such as a missing shell window, gives process 0.
    if (window)
        GetWindowThreadProcessId(window, &process);
    return process;
}

static BOOL CALLBACK CollectSessionWindow(HWND window, LPARAM context)
{
    SessionWindows* session = (SessionWindows*)context;
    DWORD process = ProcessOf(window);
    for (DWORD skipped : session->skipped)
        if (process == skipped)
            return TRUE;
    session->windows.push_back(window);
    return TRUE;
}

// SendMessageTimeout that never waits on a hung window; 0 for no answer.
static int SendWithLimit(HWND window, UINT message, WPARAM wParam, DWORD_PTR* answer)
{
    // A hung window returns at once and a timeout also gives 0, so both read as no answer.
    return SendMessageTimeoutA(window, message, wParam, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               COMPAT_END_SESSION_TIMEOUT_MS, answer) != 0;
}

static void TellEndSession(const std::vector<HWND>& windows, BOOL ending)
{
    DWORD_PTR ignored;
    for (HWND window : windows)
        if (IsWindow(window))
            SendWithLimit(window, WM_ENDSESSION, ending, &ignored);
}

static int RequestReboot()
{
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    return ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION |
                                         SHTDN_REASON_MINOR_INSTALLATION |
                                         SHTDN_REASON_FLAG_PLANNED) != 0;
}

int CompatRestartWindows()
{
    SessionWindows session = {
        {GetCurrentProcessId(), ProcessOf(GetDesktopWindow()), ProcessOf(GetShellWindow())}, {}};
    EnumWindows(CollectSessionWindow, (LPARAM)&session);
    std::vector<HWND> agreed;
    for (HWND window : session.windows) {
        if (!IsWindow(window))
            continue;  // gone meanwhile: nothing left to ask
        DWORD_PTR answer = 0;
        // No reply or a FALSE answer ends the asking; only windows asked before this one are told
        // the session goes on.
        if (!SendWithLimit(window, WM_QUERYENDSESSION, 0, &answer) || !answer) {
            TellEndSession(agreed, FALSE);
            return COMPAT_RESTART_REFUSED;
        }
        agreed.push_back(window);
    }
    if (CompatRunningOnWine()) {
        TellEndSession(agreed, TRUE);
        return COMPAT_RESTART_EMULATED;
    }
    if (!RequestReboot()) {
        TellEndSession(agreed, FALSE);
        return COMPAT_RESTART_REFUSED;
    }
    return COMPAT_RESTART_REQUESTED;
}
