/*
 * Shows the two dialogs that open the installer role. The agreement dialog loads a text resource
 * from the language library, cuts a copy with CutAgreementText and shows it, then ends with the
 * user's answer. The options dialog runs type manager detection, fills the SetupRecord's source
 * path and choices, and closes itself during its own initialisation.
 */
#include "setup/typemgr/start_dialogs.h"

#include "langlib/d_licens.h"
#include "langlib/wd_parms.h"
#include "setup/core/resources/resource.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/tyx_detect.h"

#include <cstdlib>
#include <cstring>

void CutAgreementText(char* text, size_t size)
{
    if (size == 0)
        return;
    // Forcing the last byte to NUL bounds the scan below even when the resource carries no
    // terminator of its own; a 1-byte resource gives an empty text.
    text[size - 1] = '\0';
    for (char* p = text; *p; p++)
        if (p[0] == '<' && p[1] == '<') {
            *p = '\0';
            break;
        }
}

// The agreement text into the edit; 0 when the resource is missing or cannot be loaded.
static int ShowAgreementText(HWND dialog)
{
    HRSRC resource = FindResourceA(Globals.LanguageLibrary, "OrvexLicense", "QUORLICENSE");
    HGLOBAL loaded = resource ? LoadResource(Globals.LanguageLibrary, resource) : nullptr;
    const char* bytes = loaded ? (const char*)LockResource(loaded) : nullptr;
    DWORD size = resource ? SizeofResource(Globals.LanguageLibrary, resource) : 0;
    if (!bytes || size == 0)
        return 0;
    // The resource itself is read-only under Win32; the text is cut in a copy.
    char* text = (char*)malloc(size);
    if (!text)
        return 0;
    memcpy(text, bytes, size);
    CutAgreementText(text, size);
    SetDlgItemTextA(dialog, IDC_LICENSE_TEXT, text);
    free(text);
    return 1;
}

INT_PTR CALLBACK DLGLICENSE(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(dialog, FALSE);
        // When the text cannot be shown, the user is told and the dialog ends with 0, which
        // callers read the same as Decline.
        if (!ShowAgreementText(dialog)) {
            char text[64];
            LoadStringA(Globals.SetupInstance, IDS_FIXED_NO_AGREEMENT, text, sizeof text);
            SetupMessageBox(nullptr, IDS_FIXED_NO_AGREEMENT, text, nullptr,
                            MB_SYSTEMMODAL | MB_ICONSTOP);
            EndDialog(dialog, 0);
            return 0;
        }
        // Accept takes the focus. Returning 0 keeps the dialog manager from giving it to the
        // text instead, which would select the whole agreement and show its end first.
        SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, IDC_LICENSE_ACCEPT), TRUE);
        return 0;
    case WM_COMMAND:
        // wParam is compared whole, so the dialog ends only when the high word (the notification
        // code) is 0, as it is for a button click.
        if (wParam == IDC_LICENSE_ACCEPT || wParam == IDC_LICENSE_DECLINE) {
            EndDialog(dialog, wParam == IDC_LICENSE_ACCEPT ? 1 : 0);
            return 1;
        }
        return 0;
    }
    return 0;
}

void OptionsSourceDirectory(char* path, int size)
{
    path[0] = '\0';
    int n = 0;
    HMODULE kel = GetModuleHandleA("setupkel");
    // The module path is used only when it fit the buffer, because GetModuleFileNameA returns size
    // when it had to cut the path.
    if (kel && (n = (int)GetModuleFileNameA(kel, path, size)) > 0 && n < size) {
        char* slash = strrchr(path, '\\');
        if (slash)
            slash[1] = '\0';
    } else {
        n = (int)GetCurrentDirectoryA(size, path);
        if (n <= 0 || n >= size)
            path[0] = '\0';
    }
    n = (int)strlen(path);
    if (n > 1 && path[n - 1] == '\\' && path[n - 2] != ':')
        path[n - 1] = '\0';
}

INT_PTR CALLBACK GETPARMS(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return 0;
    SetupRecord* record = (SetupRecord*)lParam;
    CenterWindow(dialog, FALSE);
    // The viewer box is checked just before it is read, so ViewerSelected comes out 1, and
    // TyxSelected is always left 0 here.
    CheckDlgButton(dialog, IDC_OPTIONS_VIEWER, BST_CHECKED);
    DetectTyx(&TyxRun.TyxWasRunning);
    OptionsSourceDirectory(record->SourcePath, sizeof record->SourcePath);
    record->TyxSelected = 0;
    record->ViewerSelected = IsDlgButtonChecked(dialog, IDC_OPTIONS_VIEWER) == BST_CHECKED;
    Globals.TyxRequested = 0;
    EndDialog(dialog, 1);
    return 1;
}
