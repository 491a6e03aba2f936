// The destination dialog and the personalization as the installation runs them: a main
// window of setup's class owning the SetupRecord, every component selected as the run
// starts, the dialogs from the language library's templates. With --viewer, the viewer
// program is then installed in the chosen directory and personalized while the progress
// dialog shows. Each step is reported on stdout.
//
// Usage: dialogs_run LIBRARY SETUPDIR [--language NAME] [--admin | --node] [--viewer PATH]
// Exit: 0 both dialogs confirmed, 1 destination cancelled, 2 personalization cancelled,
// 3 bad arguments or no main window.
#include "langlib/wd_stat.h"
#include "setup/app/main_window.h"
#include "setup/core/resources/language_table.h"
#include "setup/install/copy_engine.h"
#include "setup/install/destination_dialog.h"
#include "setup/install/personalization.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/setup_state.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (__argc < 3)
        return 3;
    const char* viewer = nullptr;
    Globals.LanguageNumber = 1;
    for (int i = 3; i < __argc; i++) {
        if (!strcmp(__argv[i], "--admin"))
            Globals.AdminNetworkInstall = 1;
        else if (!strcmp(__argv[i], "--node"))
            Globals.NetworkNodeInstall = 1;
        else if (!strcmp(__argv[i], "--language") && i + 1 < __argc)
            Globals.LanguageNumber = (int16_t)LanguageNumberFromScriptName(__argv[++i]);
        else if (!strcmp(__argv[i], "--viewer") && i + 1 < __argc)
            viewer = __argv[++i];
        else
            return 3;
    }
    Globals.SetupInstance = instance;
    Globals.LanguageLibrary = LoadLibraryA(__argv[1]);
    snprintf(Globals.SetupDirectory, sizeof Globals.SetupDirectory, "%s\\", __argv[2]);
    Globals.DecompressWorkArea = malloc(DECOMPRESS_WORK_AREA_SIZE);
    if (!Globals.LanguageLibrary || !Globals.DecompressWorkArea || !RegisterSetupClasses(instance))
        return 3;
    // setup's main window: never shown, it owns the SetupRecord the dialogs reach.
    HWND main = CreateWindowA(MAIN_WINDOW_CLASS, "Quorvin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              instance, nullptr);
    if (!main || !Globals.CurrentSetupRecord)
        return 3;
    GetWindowsDirectoryA(Globals.WindowsDirectory, 259);
    GetSystemDirectoryA(Globals.SystemDirectory, 259);

    Globals.ComponentSelection = COMPONENT_VIEWER | COMPONENT_SAMPLE_ART | COMPONENT_README |
                                 COMPONENT_HELP | COMPONENT_PRINT_DRIVER | COMPONENT_SEARCH;
    int result = 0;
    int destination = AskDestination(Globals.CurrentSetupRecord);
    printf("destination=%d %s\nrequired=%ld selection=0x%02X\n", destination,
           Globals.DestinationDirectory, (long)InstallRun.RequiredKb, Globals.ComponentSelection);
    if (!destination) {
        result = 1;
    } else if (Globals.ComponentSelection & (COMPONENT_VIEWER | COMPONENT_SEARCH)) {
        int confirmed = AskPersonalization(&Globals.PersonalizationRecord);
        printf("personalization=%d name=[%s] organisation=[%s]\n", confirmed,
               Globals.PersonalizationRecord.UserName, Globals.PersonalizationRecord.Organisation);
        if (!confirmed)
            result = 2;
    }
    if (result == 0 && viewer) {
        char path[COPY_PATH_SIZE];
        snprintf(path, sizeof path, "%s\\QUORREAD.EXE", Globals.DestinationDirectory);
        int copied = CopyFileA(viewer, path, FALSE);
        DLGPROC procedure = OpenProgressDialog();
        int stamped = StampPersonalization(".", "QUORREAD.EXE", &Globals.PersonalizationRecord);
        char status[128] = "";
        GetDlgItemTextA(Globals.ProgressDialog, IDC_STATUS_LINE, status, sizeof status);
        CloseProgressDialog(procedure, 1);
        printf("installed=%d stamped=%d status=[%s]\n", copied != 0, stamped, status);
    }
    fflush(stdout);
    DestroyWindow(main);
    return result;
}
