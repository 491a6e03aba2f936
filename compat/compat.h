// Win16 services that Win32 lacks, with the meaning that setup and decompressor rely on.
// Settings read here (and nowhere else) let tests stand in for machines we cannot make
// under Wine; see README.md in this folder.
#pragma once

#include <windows.h>

// Windows flags of the 16-bit API.
enum : DWORD {
    WF_PMODE = 0x0001,
    WF_CPU286 = 0x0002,
    WF_CPU386 = 0x0004,
    WF_CPU486 = 0x0008,
    WF_STANDARD = 0x0010,
    WF_ENHANCED = 0x0020,
    WF_80x87 = 0x0400,
};

// Protected, enhanced mode on a 486 with a coprocessor, unless QUORVIN_COMPAT_WINFLAGS
// gives the flags (a hexadecimal or decimal number).
DWORD CompatGetWinFlags();

// Drive type of a drive number (0 = A:), in the 16-bit values: 0 unknown, 2 removable,
// 3 fixed, 4 remote. QUORVIN_COMPAT_NETWORK_DRIVES lists letters that report remote.
enum : UINT {
    COMPAT_DRIVE_REMOVABLE = 2,
    COMPAT_DRIVE_FIXED = 3,
    COMPAT_DRIVE_REMOTE = 4
};
UINT CompatGetDriveType(int drive);

// Library loading with the 16-bit usage count. A 16-bit module was shared by every task;
// a Win32 module belongs to one process, so the count is that of the references this
// process took through CompatLoadLibrary and has not released. Another program's copy of
// a library is never visible here: the installer always gets the file it names.
HMODULE CompatLoadLibrary(const char* path);  // NULL on failure
void CompatFreeLibrary(HMODULE module);
int CompatGetModuleUsage(HMODULE module);

// The restart of Windows. As the 16-bit restart code did, every top-level window of the
// other programs is asked first (WM_QUERYENDSESSION, each answer awaited at most
// COMPAT_END_SESSION_TIMEOUT_MS; a hung window counts as refusing). On the first refusal
// the windows that had agreed are told the session goes on (WM_ENDSESSION FALSE) and the
// result is COMPAT_RESTART_REFUSED. When every window agreed:
// - under Wine, which restarts nothing and starts no WIN.INI run= programs, the windows
//   that agreed are told the session ends (WM_ENDSESSION TRUE; no process is killed) and
//   the result is COMPAT_RESTART_EMULATED: the caller starts what the restart would start;
// - elsewhere the shutdown privilege is enabled and a reboot is requested, the nearest that
//   Win32 has to restarting Windows: COMPAT_RESTART_REQUESTED, or COMPAT_RESTART_REFUSED
//   (and the agreeing windows told the session goes on) when the system refuses it.
enum CompatRestart {
    COMPAT_RESTART_REFUSED = 0,
    COMPAT_RESTART_REQUESTED = 1,
    COMPAT_RESTART_EMULATED = 2
};
constexpr UINT COMPAT_END_SESSION_TIMEOUT_MS = 5000;
int CompatRestartWindows();

// 1 when the program runs under Wine (ntdll exports wine_get_version).
int CompatRunningOnWine();
