// The progress dialog. It runs the extraction itself, inside its handler of command 102,
// and shows the engine's status, the elapsed seconds and the throughput. Abort is seen
// nested inside the engine call, through the yield callback's message pump.
#include "decompressor/app/decompressor.h"
#include "decompressor/app/resource.h"
#include "decompressor/engine/archive.h"

#include <cstdio>
#include <mmsystem.h>

// Two decimals; wsprintf has no floating point, so this goes through the C library.
static void SetDecimalText(HWND dialog, int id, double value)
{
    char text[64];
    snprintf(text, sizeof(text), "%0.02f", value);
    SetDlgItemTextA(dialog, id, text);
}

static void RunExtraction(HWND dialog)
{
    // Wider than the members' 32-bit sizes, so that a run of more than 2 GB does not
    // show a negative throughput.
    int64_t total = 0;
    g_app.done = 0;
    GetDlgItemTextA(g_app.mainDialog, IDC_DESTINATION, g_app.destination,
                    sizeof(g_app.destination));

    // An earlier run left the stream behind its last member; the stream can't go back,
    // so start again from the listed archive's first member.
    if (ArchiveGetNextIndex() != 0) {
        ArchiveClose();
        OpenArchiveWithCallbacks();
    }

    g_app.startTime = timeGetTime();
    g_app.keepGoing = 1;
    int error = SUCCESS;
    HWND list = GetDlgItem(g_app.mainDialog, IDC_MEMBER_LIST);
    int count = ArchiveGetMemberCount();
    for (int i = 0; i < count && g_app.keepGoing && error == SUCCESS; i++) {
        // LB_ERR (a line the list doesn't have) is not a selection.
        if (SendMessageA(list, LB_GETSEL, i, 0) <= 0)
            continue;
        error = ArchiveExtract(i, g_app.destination, g_app.restoreDirectories);
        MemberInfo member;
        if (ArchiveGetMember(i, &member) == SUCCESS)
            total += member.size;
        uint32_t elapsed = timeGetTime() - g_app.startTime;
        if (elapsed == 0)
            elapsed = 1;
        double seconds = elapsed / 1000.0;
        SetDecimalText(dialog, IDC_SECONDS, seconds);
        SetDecimalText(dialog, IDC_RATE, (double)total / seconds);
    }

    SetDlgItemTextA(dialog, IDC_STATUS_PREFIX, "");
    SetDlgItemTextA(dialog, IDC_STATUS_NAME, error == SUCCESS ? "Finished!" : "*** Error! ***");
    SetDlgItemTextA(dialog, IDCANCEL, "Exit");
    g_app.done = 1;
}

INT_PTR CALLBACK PROGRESSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        g_app.progressDialog = dialog;
        g_app.done = 0;  // a finished earlier run must not let Abort close this one
        ShowWindow(dialog, SW_SHOWNORMAL);
        // Start once the dialog is on screen.
        PostMessageA(dialog, WM_COMMAND, IDM_RUN, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_RUN: RunExtraction(dialog); break;
        case IDCANCEL:
            if (g_app.done) {
                g_app.progressDialog = nullptr;
                EndDialog(dialog, 0);
            } else {
                g_app.keepGoing = 0;  // the engine stops at its next yield
            }
            break;
        }
        return TRUE;
    }
    return FALSE;
}
