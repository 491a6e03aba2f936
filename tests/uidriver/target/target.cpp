// The UI driver's test target: an ANSI dialog, like the programs the driver is for, that
// counts the notifications it receives and reports its final state on stdout, so the test
// sees what the driver's actions looked like from the inside.
#include <windows.h>

#include <cstdio>

#include "tests/uidriver/target/target.h"

// Each counter grows only for its control's change notification, so focus and other notifications
// are not counted.
static int g_nameChanges, g_notesChanges, g_listChanges, g_comboChanges;
static const char* g_answer = "none";
static char g_report[4096];
// Handed back for WM_CTLCOLORDLG, so the dialog's background is painted with it.
static HBRUSH g_background;  // a colour a screenshot test can find
static const char* const kListItems[] = {"Alpha", "Beta", "Gamma"};
static const char* const kComboItems[] = {"Fran\xE7"
                                          "ais",
                                          "English", "Deutsch"};

// Bytes outside printable ASCII as \xNN, so the report shows the code page's bytes exactly.
static void Append(const char* key, const char* value)
{
    // Adds key=value and a newline at the end of the report. Bytes outside printable ASCII become
    // escapes, so 0x0A prints as \x0a. The loop stops when fewer than five bytes remain, enough
    // for one escape and the terminator.
    size_t n = strlen(g_report);
    n += snprintf(g_report + n, sizeof g_report - n, "%s=", key);
    for (const unsigned char* p = (const unsigned char*)value; *p && n + 5 < sizeof g_report; ++p)
        n += *p >= 0x20 && *p < 0x7F ? snprintf(g_report + n, sizeof g_report - n, "%c", *p)
                                     : snprintf(g_report + n, sizeof g_report - n, "\\x%02x", *p);
    snprintf(g_report + n, sizeof g_report - n, "\n");
}

static void ItemText(HWND dlg, int id, UINT getCur, UINT getText, char* out)
{
    // With nothing selected the index is negative (LB_ERR or CB_ERR), so out stays empty.
    LRESULT i = SendDlgItemMessageA(dlg, id, getCur, 0, 0);
    out[0] = 0;
    if (i >= 0)
        SendDlgItemMessageA(dlg, id, getText, i, (LPARAM)out);
}

// Keys come in a fixed order; changes gives the name, notes, list and combo counts in that order.
static void Report(HWND dlg)
{
    char text[512], num[64];
    GetDlgItemTextA(dlg, IDC_NAME, text, sizeof text);
    Append("name", text);
    GetDlgItemTextA(dlg, IDC_NOTES, text, sizeof text);
    Append("notes", text);
    ItemText(dlg, IDC_LIST, LB_GETCURSEL, LB_GETTEXT, text);
    Append("list", text);
    ItemText(dlg, IDC_COMBO, CB_GETCURSEL, CB_GETLBTEXT, text);
    Append("combo", text);
    snprintf(num, sizeof num, "%d", (int)IsDlgButtonChecked(dlg, IDC_REMEMBER));
    Append("remember", num);
    Append("answer", g_answer);
    snprintf(num, sizeof num, "%d %d %d %d", g_nameChanges, g_notesChanges, g_listChanges,
             g_comboChanges);
    Append("changes", num);
}

static INT_PTR CALLBACK TargetProc(HWND dlg, UINT msg, WPARAM w, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        for (const char* s : kListItems)
            SendDlgItemMessageA(dlg, IDC_LIST, LB_ADDSTRING, 0, (LPARAM)s);
        for (const char* s : kComboItems)
            SendDlgItemMessageA(dlg, IDC_COMBO, CB_ADDSTRING, 0, (LPARAM)s);
        // TRUE lets the dialog manager give focus to the first control.
        return TRUE;
    case WM_CTLCOLORDLG: return (INT_PTR)g_background;
    case WM_COMMAND:
        switch (LOWORD(w)) {
        // The comparison adds 1 for EN_CHANGE and 0 for any other notification.
        case IDC_NAME: g_nameChanges += HIWORD(w) == EN_CHANGE; break;
        case IDC_NOTES: g_notesChanges += HIWORD(w) == EN_CHANGE; break;
        case IDC_LIST: g_listChanges += HIWORD(w) == LBN_SELCHANGE; break;
        case IDC_COMBO: g_comboChanges += HIWORD(w) == CBN_SELCHANGE; break;
        case IDC_ASK: {
            char name[256], text[400];
            GetDlgItemTextA(dlg, IDC_NAME, name, sizeof name);
            snprintf(text, sizeof text, "Name: %s\nKeep it?", name);
            int r = MessageBoxA(dlg, text, "Question \xE9t\xE9", MB_YESNO | MB_ICONQUESTION);
            // Any button other than Yes or No is recorded as "other".
            g_answer = r == IDYES ? "yes" : r == IDNO ? "no" : "other";
            break;
        }
        case IDOK:
        case IDCANCEL:
            // The report is taken before EndDialog, while the controls still hold their values.
            Report(dlg);
            EndDialog(dlg, LOWORD(w));
            break;
        }
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int)
{
    g_background = CreateSolidBrush(RGB(0, 128, 128));
    INT_PTR r = DialogBoxParamA(inst, MAKEINTRESOURCEA(IDD_TARGET), nullptr, TargetProc, 0);
    // Printed only after the dialog is gone; it stays empty unless Report ran.
    fputs(g_report, stdout);
    fflush(stdout);
    // Exit code 3 tells a test that the dialog ended some other way than OK.
    return r == IDOK ? 0 : 3;
}
