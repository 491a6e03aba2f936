#include "setup/sysint/registration.h"

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/reg_patch.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <windows.h>

#include <cstring>
#include <string>

int WriteAssociation(const PlanAction& association)
{
    int written = WriteProfileStringA(association.iniSection.c_str(), association.key.c_str(),
                                      association.value.c_str());
    PlanAction action = LoggedAction(PLAN_ASSOCIATION, {"", association.pass});
    action.iniSection = association.iniSection;
    action.key = association.key;
    action.value = association.value;
    LogAction(action, written ? "done" : "failed", written ? 0 : GetLastError());
    return written;
}

int PatchRegFinisher(PortHandle file, void* replacement)
{
    return PatchRegInPlace(file, (const char*)replacement);
}

int MergeRegFile(const char* fileName, const char* directory)
{
    char replacement[260], regPath[260], tempPath[260] = "";
    if (!RegReplacement(directory, replacement, sizeof replacement) ||
        !JoinPath(regPath, sizeof regPath, directory, fileName, JOIN_REFUSE))
        return 1;
    std::string text;
    PortHandle in = PortOpenRead(regPath);
    if (in == PORT_NO_HANDLE)
        return 1;
    int read = ReadRegFile(in, &text);
    PortClose(in);
    if (!read)
        return 1;
    // A file that still names the placeholder gets a patched copy, made in a fresh
    // temporary file beside it (removed again when it fails) that then takes its name.
    if (PatchRegText(&text, replacement)) {
        PortHandle out = CreateTempBeside(regPath, tempPath, sizeof tempPath);
        int written = out != PORT_NO_HANDLE &&
                      PortWrite(out, text.data(), (uint32_t)text.size()) == (int32_t)text.size();
        if (out != PORT_NO_HANDLE && !PortClose(out))
            written = 0;
        if (!written) {
            if (tempPath[0])
                PortDeleteFile(tempPath);
            return 1;
        }
    }

    // The registration editor opens its file by name some time after WinExec returns, so
    // the patched file takes the installed name before the editor is started, and the
    // editor reads it there; nothing renames or deletes it under a running merge.
    const char* merged = !tempPath[0] || PortRenameFile(tempPath, regPath) ? regPath : tempPath;

    // The editor of the Windows directory, not whichever Regedit.exe the search path finds
    // first (the directory setup runs from comes first), and the file's path quoted.
    char regedit[260];
    JoinPath(regedit, sizeof regedit, Globals.WindowsDirectory, "Regedit.exe", JOIN_CUT);
    char command[600] = "";
    AppendProgramPath(command, sizeof command, regedit);
    AppendCut(command, sizeof command, " /s ");
    AppendProgramPath(command, sizeof command, merged);
    return WinExec(command, SW_SHOWNORMAL) < 32 ? 1 : 0;
}

void UnloadWriterLibrary()
{
    // A 16-bit usage count ends within 65535 frees; the bound also ends the loop for a
    // module that FreeLibrary cannot unload (one pinned or loaded with the program).
    for (long i = 0; i < 65536; i++) {
        HMODULE module = GetModuleHandleA("KRAVLIB");
        if (!module || !FreeLibrary(module))
            return;
    }
}
