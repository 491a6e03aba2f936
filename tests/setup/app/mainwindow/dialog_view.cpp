// Shows one dialog template of a language library as setup builds it (a copy of the
// template, setup's "Banner" class registered), so a test can look at it and take a
// screenshot; the options step is never seen in a real run. The viewer box is ticked as
// the options step ticks it. Usage: dialog_view PATH\OQINLIB.DLL NUMBER
#include "langlib/wd_parms.h"
#include "setup/shell/banner.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

static INT_PTR CALLBACK ViewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(dialog, FALSE);
        CheckDlgButton(dialog, IDC_OPTIONS_VIEWER, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    char path[300];
    lstrcpynA(path, commandLine, sizeof path);
    char* blank = strrchr(path, ' ');
    if (!blank)
        return 2;
    *blank = '\0';
    Globals.SetupInstance = instance;
    Globals.LanguageLibrary = LoadLibraryA(path);
    if (!Globals.LanguageLibrary || !RegisterBannerClass(instance))
        return 2;
    HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, atoi(blank + 1));
    if (!copy)
        return 3;
    INT_PTR result =
        DialogBoxIndirectParamA(instance, (LPCDLGTEMPLATEA)GlobalLock(copy), nullptr, ViewProc, 0);
    GlobalUnlock(copy);
    GlobalFree(copy);
    return result == 1 ? 0 : 1;
}
