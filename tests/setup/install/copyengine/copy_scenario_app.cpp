// Test program for the copy engine's end-to-end scenario: opens the progress dialog and
// installs three entries from a payload of its own making, so that a UI driver can answer
// the replace question, read the status lines and press Cancel in the middle of a file.
//
//   copy_scenario_app.exe LANGUAGE-LIBRARY WORK-DIRECTORY
//
// Entries, in one section:
//   PACKED.DLL  packed, into the product directory;
//   SHARED.DLL  stored, into the Windows directory, where a newer copy already lies: the
//               replace question comes up;
//   BIG.BIN     8 MB stored; at half of it the program stops inside the copy's message pump
//               (printing "paused percent=N") until Cancel is pressed.
// Each entry's result goes to stdout ("entry NAME result R percent P"), then "kept K" (the
// newer SHARED.DLL unchanged), "big-left B" (a BIG.BIN in the product directory) and "done".
#include "port/pump_cadence.h"
#include "setup/core/formats/payload.h"
#include "setup/core/plan/plan.h"
#include "setup/install/copy_engine.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/banner.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "tests/setup/install/copyengine/test_payload.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const size_t BIG_SIZE = 8u << 20;
int32_t PauseAt = -1;  // BytesDone at which the copy stops for the driver

// The copy's clock moves a whole pump interval per block, so every block looks at the
// queue and the pause lands inside BIG.BIN however fast the machine copies.
DWORD WINAPI ClockOfAPumpPerBlock()
{
    static DWORD now;
    return now += PUMP_INTERVAL_MS;
}

void CALLBACK WatchProgress(HWND, UINT, UINT_PTR, DWORD)
{
    static bool paused;
    if (paused || PauseAt < 0 || InstallRun.BytesDone < PauseAt)
        return;
    paused = true;
    printf("paused percent=%d\n",
           (int)ProgressPercentage(InstallRun.BytesDone, InstallRun.GroupTotal));
    fflush(stdout);
    // Inside the copy's own pump: the dialog keeps working until the driver presses Cancel.
    MSG message;
    while (!Globals.CancelRequested && GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (Globals.ProgressDialog && IsDialogMessageA(Globals.ProgressDialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::string FileText(const std::string& path)
{
    PortHandle h = PortOpenRead(path.c_str());
    if (h == PORT_NO_HANDLE)
        return "";
    std::string s((size_t)PortGetSize(h), '\0');
    PortRead(h, s.data(), (uint32_t)s.size());
    PortClose(h);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: copy_scenario_app LANGUAGE-LIBRARY WORK-DIRECTORY\n");
        return 2;
    }
    Globals.LanguageLibrary = LoadLibraryA(argv[1]);
    if (!Globals.LanguageLibrary) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    Globals.SetupInstance = GetModuleHandleA(nullptr);
    RegisterBannerClass(Globals.SetupInstance);
    Globals.DecompressWorkArea = malloc(DECOMPRESS_WORK_AREA_SIZE);
    std::string work = argv[2];
    for (const char* sub : {"", "\\SRC", "\\PRODUCT", "\\WINDOWS"})
        CreateDirectoryA((work + sub).c_str(), nullptr);

    const uint16_t date = DosDate(2001, 5, 17), time = DosTime(10, 30, 42);
    std::vector<TestMember> members = {
        {"PACKED.DL_", PatternBytes(60000, 1), true, PORT_ATTR_ARCHIVE, date, time},
        {"SHARED.DLL", PatternBytes(5000, 2), false, PORT_ATTR_ARCHIVE, date, time},
        {"BIG.BIN", PatternBytes(BIG_SIZE, 3), false, PORT_ATTR_ARCHIVE, date, time},
    };
    std::string payload = work + "\\SRC\\SETUP.EXE";
    if (!WriteTestPayload(payload.c_str(), members) ||
        !PayloadOpen(&InstallRun.Payload, payload.c_str())) {
        fprintf(stderr, "cannot make the payload\n");
        return 1;
    }
    // The Windows directory already holds a newer, different SHARED.DLL.
    std::string shared = work + "\\WINDOWS\\SHARED.DLL";
    PortHandle h = PortCreate(shared.c_str());
    PortWrite(h, "newer", 5);
    PortSetDosTime(h, DosDate(2002, 1, 1), DosTime(9, 0, 0));
    PortClose(h);

    SetupRecord record{};
    record.Instance = Globals.SetupInstance;
    Globals.CurrentSetupRecord = &record;
    snprintf(Globals.SourceDirectory, sizeof Globals.SourceDirectory, "%s\\SRC\\", work.c_str());
    snprintf(Globals.DestinationDirectory, sizeof Globals.DestinationDirectory, "%s\\PRODUCT",
             work.c_str());
    snprintf(Globals.WindowsDirectory, sizeof Globals.WindowsDirectory, "%s\\WINDOWS",
             work.c_str());
    InstallRun.CurrentDisk = -1;

    const char* entries[] = {"1,PACKED.DLL,60000,B,.", "1,SHARED.DLL,5000,N,WINDOWSDIR",
                             "1,BIG.BIN,8388608,N,."};
    DLGPROC procedure = OpenProgressDialog();
    char title[256], format[256], line[300];
    LoadLibraryString(IDS_TITLE_VIEWERPGM, title, sizeof title);
    LoadLibraryString(IDS_INSTALLING_FILE, format, sizeof format);
    SetStatusTitle(title);
    InstallRun.GroupTotal = 60000 + 5000 + (int32_t)BIG_SIZE;
    InstallRun.BytesDone = 0;
    PauseAt = 65000 + (int32_t)BIG_SIZE / 2;
    InstallRun.CopyPumpClock = ClockOfAPumpPerBlock;
    SetTimer(nullptr, 0, 20, WatchProgress);
    for (const char* text : entries) {
        FileEntry entry;
        ParseFileEntry(text, &entry);
        snprintf(line, sizeof line, format, entry.fileName);
        SetStatusLine(line);
        const char* const directories[DEST_RELATIVE] = {
            Globals.WindowsDirectory, Globals.SystemDirectory, Globals.DestinationDirectory,
            Globals.PfbDirectory,     Globals.PfmDirectory,    Globals.SetupDirectory};
        int result = InstallFileAction(PlanFileEntry(entry, entry.fileName, directories, false), {},
                                       {"", 0});
        printf("entry %s result %d percent %d\n", entry.fileName, result,
               (int)ProgressPercentage(InstallRun.BytesDone, InstallRun.GroupTotal));
        fflush(stdout);
        if (!result)
            break;
    }
    printf("kept %d\n", FileText(shared) == "newer");
    printf("big-left %d\n", PortGetAttributes((work + "\\PRODUCT\\BIG.BIN").c_str()) >= 0);
    CloseProgressDialog(procedure, 0);
    PayloadClose(&InstallRun.Payload);
    printf("done\n");
    fflush(stdout);
    return 0;
}
