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
enum : UINT { COMPAT_DRIVE_REMOVABLE = 2, COMPAT_DRIVE_FIXED = 3, COMPAT_DRIVE_REMOTE = 4 };
UINT CompatGetDriveType(int drive);

// Library loading with the 16-bit usage count. A 16-bit module was shared by every task;
// a Win32 module belongs to one process, so the count is that of the references this
// process took through CompatLoadLibrary and has not released. Another program's copy of
// a library is never visible here: the installer always gets the file it names.
HMODULE CompatLoadLibrary(const char* path);  // NULL on failure
void CompatFreeLibrary(HMODULE module);
int CompatGetModuleUsage(HMODULE module);

// Ends every application and restarts Windows. The 16-bit restart code did not reboot the
// machine; Win32 has only the reboot request, which this makes. Returns 0 when an
// application refused.
int CompatRestartWindows();
