// Profile writes through a copy; see profile_replace.h.
#include "setup/shell/profile_replace.h"

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/shell/file_data.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

// Whether the system keeps this section of the file in the registry (IniFileMapping, as for
// WIN.INI's [windows] or [Extensions]): the profile function then writes no file at all,
// and a copy would take the value away from where it is read.
static int MappedToRegistry(const char* section, const char* path)
{
    const char* name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    char subkey[MAX_PATH + 64];
    snprintf(subkey, sizeof subkey,
             "Software\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\%s", name);
    HKEY mapping;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_QUERY_VALUE, &mapping) != ERROR_SUCCESS)
        return 0;
    // A section of its own, or the file's default for every section.
    int mapped =
        RegQueryValueExA(mapping, section, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ||
        RegQueryValueExA(mapping, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(mapping);
    return mapped;
}

// Whether the write goes to the file: it names a section, and not one the system keeps in
// the registry.
static int GoesToFile(const ProfileWrite& write, const char* path)
{
    return write.section && !MappedToRegistry(write.section, path);
}

int WriteProfilesReplacing(const ProfileWrite* writes, int count, const char* path)
{
    int ok = 1, toFile = 0, makesFile = 0;
    for (int i = 0; i < count; i++) {
        const ProfileWrite& write = writes[i];
        if (GoesToFile(write, path)) {
            toFile = 1;
            makesFile |= write.key && write.value;
        } else {
            ok = WritePrivateProfileStringA(write.section, write.key, write.value, path) && ok;
        }
    }
    int attributes = PortGetAttributes(path);
    int exists = attributes >= 0;
    // Nothing to remove from a file that is not there; the profile function makes none.
    if (!toFile || (!exists && !makesFile))
        return ok;
    char temp[MAX_PATH];
    PortHandle copy = CreateTempBeside(path, temp, sizeof temp);
    if (copy == PORT_NO_HANDLE)
        return 0;
    int copied = 1;
    if (exists) {
        PortHandle original = PortOpenRead(path);
        int64_t size = original != PORT_NO_HANDLE ? PortGetSize(original) : -1;
        copied = size >= 0 && size <= INT32_MAX && CopyFileData(original, copy, (int32_t)size);
        if (original != PORT_NO_HANDLE)
            PortClose(original);
    }
    int written = PortClose(copy) && copied;
    for (int i = 0; written && i < count; i++)
        if (GoesToFile(writes[i], path))
            written =
                WritePrivateProfileStringA(writes[i].section, writes[i].key, writes[i].value, temp);
    if (written) {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, temp);  // out of the cache
        written = PortRenameFile(temp, path);
        if (written && attributes > 0)
            PortSetAttributes(path, (unsigned)attributes);  // hidden or system, as it was
    }
    if (!written)
        PortDeleteFile(temp);
    return written && ok;
}

int WriteProfileReplacing(const char* section, const char* key, const char* value, const char* path)
{
    ProfileWrite write = {section, key, value};
    return WriteProfilesReplacing(&write, 1, path);
}
