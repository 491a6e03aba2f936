// Shows the agreement dialog (template 9) of a language library with the "Banner" control
// registered and the agreement text in its edit, so a test can look at it and take a
// screenshot. Usage: agreement_view PATH\OQINLIB.DLL
#include "setup/shell/banner.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

#include <windows.h>

#include <cstring>

static INT_PTR CALLBACK AgreementProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HRSRC r = FindResourceA(Globals.LanguageLibrary, "OrvexLicense", "QUORLICENSE");
        if (r) {
            DWORD size = SizeofResource(Globals.LanguageLibrary, r);
            const char* bytes = (const char*)LockResource(LoadResource(Globals.LanguageLibrary, r));
            char* text = (char*)calloc(size + 1, 1);
            memcpy(text, bytes, size);
            SetDlgItemTextA(dialog, 10, text);
            free(text);
        }
        CenterWindow(dialog, FALSE);
        SetFocus(GetDlgItem(dialog, IDOK));  // the text is read from the top, not selected
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam) == IDOK);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    Globals.SetupInstance = instance;
    Globals.LanguageLibrary = LoadLibraryA(commandLine);
    if (!Globals.LanguageLibrary || !RegisterBannerClass(instance))
        return 2;
    HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, 9);
    if (!copy)
        return 3;
    INT_PTR result = DialogBoxIndirectParamA(instance, (LPCDLGTEMPLATEA)GlobalLock(copy), nullptr,
                                             AgreementProc, 0);
    GlobalUnlock(copy);
    GlobalFree(copy);
    return result == 1 ? 0 : 1;
}
