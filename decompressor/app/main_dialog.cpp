// The program's entry point and its main dialog: name an archive, list its members,
// choose some and a destination, and start a run of the progress dialog.
#include "decompressor/app/decompressor.h"
#include "decompressor/app/resource.h"
#include "decompressor/engine/archive.h"

#include <commdlg.h>
#include <cstdio>

DecompressorState g_app;

// One list line: name, a tab, the size right-aligned in nine characters, date, time and
// comment. The year is 80 plus the DOS year field, so 2003 prints as 103.
static void FormatMemberLine(const MemberInfo& member, char* line, size_t size)
{
    char date[16], time[16];
    snprintf(date, sizeof(date), "%02d-%02d-%02d", (member.date >> 5) & 0x0F, member.date & 0x1F,
             80 + (member.date >> 9));
    snprintf(time, sizeof(time), "%02d:%02d:%02d", member.time >> 11, (member.time >> 5) & 0x3F,
             (member.time & 0x1F) * 2);
    snprintf(line, size, "%s\t%9ld %s %s %s", member.name, (long)member.size, date, time,
             member.comment);
}

static void OpenArchive(HWND dialog)
{
    ArchiveClose();
    GetDlgItemTextA(dialog, IDC_ARCHIVE_NAME, g_app.archiveName, sizeof(g_app.archiveName));
    lstrcpyA(g_app.browseName, g_app.archiveName);
    HWND list = GetDlgItem(dialog, IDC_MEMBER_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);

    OpenArchiveWithCallbacks();
    int opened = ArchiveGetStatus() == SUCCESS;
    EnableWindow(GetDlgItem(dialog, IDC_DECOMPRESS), opened);
    if (!opened)
        return;  // the error callback has shown why

    // A stored name may be up to 32767 bytes; the line keeps what fits.
    char line[1024];
    int count = ArchiveGetMemberCount();
    for (int i = 0; i < count; i++) {
        MemberInfo member;
        if (ArchiveGetMember(i, &member) != SUCCESS)
            break;
        FormatMemberLine(member, line, sizeof(line));
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)line);
    }
    SendMessageA(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, count - 1));
}

static void Browse(HWND dialog)
{
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = dialog;
    ofn.lpstrFilter = "Morvath archives\0*.mv\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = g_app.browseName;
    ofn.nMaxFile = sizeof(g_app.browseName);
    ofn.lpstrTitle = "Select Archive";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (GetOpenFileNameA(&ofn))
        SetDlgItemTextA(dialog, IDC_ARCHIVE_NAME, g_app.browseName);
}

INT_PTR CALLBACK MAINDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        g_app.mainDialog = dialog;
        INT tabStop = 90;
        SendDlgItemMessageA(dialog, IDC_MEMBER_LIST, LB_SETTABSTOPS, 1, (LPARAM)&tabStop);
        SendDlgItemMessageA(dialog, IDC_MEMBER_LIST, WM_SETFONT,
                            (WPARAM)GetStockObject(OEM_FIXED_FONT), FALSE);
        CheckDlgButton(dialog, IDC_RESTORE_DIRS, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_OPEN_ARCHIVE: OpenArchive(dialog); break;
        case IDC_BROWSE: Browse(dialog); break;
        case IDC_DECOMPRESS:
            g_app.restoreDirectories = IsDlgButtonChecked(dialog, IDC_RESTORE_DIRS) == BST_CHECKED;
            DialogBoxParamA(g_app.instance, MAKEINTRESOURCEA(IDD_PROGRESS), dialog, PROGRESSDLGPROC,
                            0);
            break;
        case IDC_EXIT:
            ArchiveClose();
            EndDialog(dialog, 0);
            break;
        default:
            // Escape and the system menu's Close arrive here as IDCANCEL and do
            // nothing: Exit is the only way out.
            break;
        }
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    g_app.instance = instance;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MAINDLGPROC, 0);
    return 0;
}
