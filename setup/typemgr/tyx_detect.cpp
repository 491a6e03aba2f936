/*
 * Works out the type manager's state in one of two ways. When its library is loaded and up, the
 * version comes from the library itself. Otherwise SYSTEM.INI, TYX.INI and the size of the driver
 * file are consulted in that order. DetectTyx records the running flag, the driver size and the
 * result in TyxRun, and it brackets its work with TyxClient calls of 1 and 2.
 */
#include "setup/typemgr/tyx_detect.h"

#include "setup/core/formats/path_text.h"
#include "setup/typemgr/tyx_client.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

// Drivers of the versions before 3.01 told apart by their size; the first row of a size
// decides, so 7776 bytes always reads as 2.0.
struct DriverRow {
    const char* text;
    uint32_t size;
    int major, minor;
};
static const DriverRow DriverVersions[] = {
    {"1.0", 6688, 1, 0},   {"1.1", 6784, 1, 10},  {"1.15", 6784, 1, 15},
    {"2.0", 7776, 2, 0},   {"2.01", 7776, 2, 1},  {"2.02", 7776, 2, 2},
    {"2.5", 10368, 2, 50}, {"2.6", 11840, 2, 60}, {"3.0", 26432, 3, 0},
};

// path = the Windows directory, a backslash unless it ends in one, then name.
static int WindowsFile(const char* name, char* path, int size)
{
    // A return of size or more means the buffer was too small, so no path is formed.
    UINT n = GetWindowsDirectoryA(path, size);
    if (n == 0 || n >= (UINT)size)
        return 0;
    return JoinPath(path, (size_t)size, path, name, JOIN_REFUSE);
}

static int FileSize(const char* path, uint32_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    *size = data.nFileSizeLow;
    return 1;
}

int IsTyxDriverConfigured()
{
    char path[MAX_PATH], driver[260];
    if (!WindowsFile("SYSTEM.INI", path, sizeof path))
        return 0;
    GetPrivateProfileStringA("boot", "SYSTEM.DRV", "", driver, sizeof driver, path);
    return lstrcmpiA(driver, "tyxsys.drv") == 0;
}

int ReadTyxIniVersion(int* major, int* minor)
{
    char path[MAX_PATH], value[32];
    if (!WindowsFile("TYX.INI", path, sizeof path) ||
        GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return 0;
    GetPrivateProfileStringA("Settings", "Version", "", value, sizeof value, path);
    return value[0] && ParseTyxVersion(value, major, minor);
}

int FindTyxDriver()
{
    char path[260];
    uint32_t size = 0;
    int found = 0;
    if (HMODULE driver = GetModuleHandleA("TYXSYS")) {
        DWORD n = GetModuleFileNameA(driver, path, sizeof path);
        // A driver already loaded in this process is measured where it was loaded from; otherwise
        // OpenFile searches for the file and returns its full path in szPathName.
        found = n > 0 && n < sizeof path && FileSize(path, &size);
    } else {
        OFSTRUCT of = {};
        of.cBytes = sizeof of;
        if (OpenFile("tyxsys.drv", &of, OF_EXIST) != HFILE_ERROR)
            found = FileSize(of.szPathName, &size);
    }
    if (found)
        TyxRun.TyxDriverSize = size;
    return found;
}

int VersionFromDriverSize(int* major, int* minor)
{
    // Example: a 6784-byte driver matches the 1.1 row first and reads as 1.10, never as 1.15; a
    // size found in no row returns 0.
    for (const DriverRow& row : DriverVersions)
        if (row.size == TyxRun.TyxDriverSize) {
            *major = row.major;
            *minor = row.minor;
            return 1;
        }
    return 0;
}

int16_t DetectTyx(int16_t* running, int* versionMajor, int* versionMinor)
{
    TyxClient(0, 1);
    int16_t result = TYX_ABSENT;
    TyxRun.TyxRunning = (int16_t)BindTyx();
    int major = 0, minor = 0;
    if (TyxRun.TyxRunning) {
        uint16_t version = TyxGetVersion();
        // Example: a version word 0x3202 gives major 2 and minor 0x32 = 50, which is 2.50 in the
        // same form as the size table.
        major = version & 0xFF;
        minor = version >> 8;
        result = ClassifyTyxVersion(major, minor);
        *running = 1;
    } else {
        *running = 0;
        // A configured driver with no TYX.INI version and no driver file found leaves the result
        // at TYX_ABSENT; a driver whose size is in no row gives TYX_UNIDENTIFIED.
        if (!IsTyxDriverConfigured())
            result = TYX_ABSENT;
        else if (ReadTyxIniVersion(&major, &minor))
            result = ClassifyTyxVersion(major, minor);
        else if (FindTyxDriver())
            result = VersionFromDriverSize(&major, &minor) ? ClassifyTyxVersion(major, minor)
                                                           : (int16_t)TYX_UNIDENTIFIED;
    }
    TyxClient(0, 2);
    // Only a library found running is bound again after the second TyxClient call, and running
    // drops to 0 if that second binding fails.
    if (*running == 1)
        *running = (int16_t)BindTyx();
    TyxRun.TyxDetectResult = result;
    if (versionMajor)
        *versionMajor = major;
    if (versionMinor)
        *versionMinor = minor;
    return result;
}
