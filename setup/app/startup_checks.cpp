/*
 * Runs the installer's checks before it opens a window of its own, and records what they find in
 * Globals. The language library is loaded afresh even if something else already holds it. The
 * network probe decides between an administrator network installation, a network node installation
 * and an ordinary one, and it relies on AdminInstall being set before it runs. The product
 * identity is read from the script that sits beside the executable.
 */
#include "setup/app/startup_checks.h"

#include "compat/compat.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/resources/setup_strings.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstring>

HMODULE LoadLanguageLibrary(const char* path)
{
    HMODULE library = CompatLoadLibrary(path);
    if (!library)
        return nullptr;
    // When usage is above 1, other holders share the module. Freeing it usage times, our own load
    // included, and loading it again gives a fresh load: with usage 3 it is freed three times,
    // then loaded once.
    int usage = CompatGetModuleUsage(library);
    if (usage > 1) {
        for (int i = 0; i < usage; i++)
            CompatFreeLibrary(library);
        library = CompatLoadLibrary(path);
    }
    return library;
}

int ProbeDirectoryWritable(const char* directory)
{
    char name[300];
    // Only even numbers are tried, from 2 up to 0x7FFE. Names that already exist are skipped, and
    // the first free one decides the result. CREATE_NEW fails if that name appears in the
    // meantime, which reads as not writable.
    for (unsigned n = 2; n <= 0x7FFE; n += 2) {
        snprintf(name, sizeof name, "%s~QVR%4.4X.tmp", directory, n);
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES)
            continue;
        HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        CloseHandle(file);
        DeleteFileA(name);
        return 1;
    }
    // Every probe name was already taken.
    return 0;
}

static void ShowNetworkMessage(UINT number)
{
    char text[512], caption[79];
    // When the message text cannot be loaded, nothing is shown.
    if (!LoadMessageLines(number, text, sizeof text))
        return;
    LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
    SetupMessageBox(nullptr, number, text, caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

int ProbeNetwork()
{
    char user[260];
    DWORD n = GetModuleFileNameA(GetModuleHandleA("USER32"), user, sizeof user);
    if (n >= 2 && n < sizeof user && user[1] == ':') {
        // The drive letter is lowered with 0x20, so 'C' gives 2. A path with no drive letter
        // leaves WindowsOnNetwork as it was.
        int drive = (user[0] | 0x20) - 'a';
        if (CompatGetDriveType(drive) == COMPAT_DRIVE_REMOTE)
            Globals.WindowsOnNetwork = 1;
    }
    if (Globals.WindowsOnNetwork) {
        char directory[260];
        // The probe's names are appended straight to the directory, so the directory must end in a
        // separator. The size - 1 keeps room for one.
        UINT length = GetSystemDirectoryA(directory, sizeof directory - 1);
        if (length > 0 && length < sizeof directory - 1 &&
            JoinPath(directory, sizeof directory, directory, "", JOIN_REFUSE))
            Globals.SystemDirWritable = (int16_t)ProbeDirectoryWritable(directory);
    }
    // An administrator installation needs Windows on a network drive and a writable system
    // directory.
    if (Globals.AdminInstall) {
        if (!Globals.WindowsOnNetwork) {
            ShowNetworkMessage(IDS_NOT_NETWORK_WINDOWS);
            return 0;
        }
        if (!Globals.SystemDirWritable) {
            ShowNetworkMessage(IDS_NOT_NETWORK_ADMIN);
            return 0;
        }
        Globals.AdminNetworkInstall = 1;
    } else if (Globals.WindowsOnNetwork && !Globals.SystemDirWritable) {
        Globals.NetworkNodeInstall = 1;
    }
    return 1;
}

int CheckProductIdentity(HINSTANCE instance)
{
    char script[300], name[64];
    // The module name is capped at 260 characters, which leaves room in the buffer for the
    // script's name.
    DWORD n = GetModuleFileNameA(instance, script, 260);
    if (n == 0 || n >= 260)
        return 0;
    char* slash = strrchr(script, '\\');
    slash = slash ? slash + 1 : script;
    LoadStringA(instance, IDS_SCRIPT_NAME, name, sizeof name);
    lstrcpynA(slash, name, (int)(sizeof script - (slash - script)));

    GetPrivateProfileStringA("InstallOptions", "Product", "", Globals.InstallProduct, 79, script);
    GetPrivateProfileStringA("InstallOptions", "Market", "", Globals.InstallMarket, 79, script);
    GetPrivateProfileStringA("InstallOptions", "ViewerVersion", "", Globals.InstallViewerVersion,
                             79, script);
    // These checks compare case-sensitively and need exact matches.
    if (strcmp(Globals.InstallProduct, "OQ2.0") != 0 || strcmp(Globals.InstallMarket, "ROM") != 0)
        return 0;
    if (strcmp(Globals.InstallViewerVersion, "Full") != 0 &&
        strcmp(Globals.InstallViewerVersion, "Baseline") != 0 &&
        strcmp(Globals.InstallViewerVersion, "Publish") != 0)
        return 0;
    char reboot[23];
    GetPrivateProfileStringA("InstallOptions", "RebootIsAllowed", "", reboot, sizeof reboot,
                             script);
    // This comparison ignores case. Any value other than Yes or No leaves RebootAllowed unchanged.
    if (lstrcmpiA(reboot, "Yes") == 0)
        Globals.RebootAllowed = 1;
    else if (lstrcmpiA(reboot, "No") == 0)
        Globals.RebootAllowed = 0;
    return 1;
}
