#include "compat.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

DWORD CompatGetWinFlags()
{
    char value[32];
    DWORD n = GetEnvironmentVariableA("QUORVIN_COMPAT_WINFLAGS", value, sizeof value);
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
    if (n > 0 && n < sizeof remote) {
        for (const char* p = remote; *p; p++)
            if (toupper((unsigned char)*p) == letter)
                return COMPAT_DRIVE_REMOTE;
    }
    char root[4] = {letter, ':', '\\', '\0'};
    switch (GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE:
        return COMPAT_DRIVE_REMOVABLE;
    case DRIVE_FIXED:
    case DRIVE_CDROM:  // Windows itself never runs from one, so it counts as a local drive
    case DRIVE_RAMDISK:
        return COMPAT_DRIVE_FIXED;
    case DRIVE_REMOTE:
        return COMPAT_DRIVE_REMOTE;
    default:
        return 0;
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
    for (ModuleUse& u : g_uses)
        if (u.module == module && u.count > 0)
            return &u;
    return nullptr;
}

HMODULE CompatLoadLibrary(const char* path)
{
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

int CompatRestartWindows()
{
    // Under 16-bit Windows the restart code closed every application and started Windows
    // again without a machine reboot. Win32 has no such request; a reboot request is the
    // nearest: it also asks every application first and fails when one refuses. (Wine
    // ends the session's programs and runs its start-up list, much as the restart did.)
    return ExitWindowsEx(EWX_REBOOT, 0) ? 1 : 0;
}
