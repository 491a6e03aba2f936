#include "setup/install/progress_dialog.h"

#include "langlib/wd_stat.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

#include <cstdio>
#include <cstring>

// The template copy stays locked while the dialog lives.
static HGLOBAL ProgressTemplate;

// What the bar shows now. The copy reports progress when it looks at the message queue and
// at each member's end, and each drawing is a round of GDI calls (under Wine, X requests): a
// report that would draw the same percentage and the same filled part again draws nothing.
// The bar's width is kept from the drawing (the dialog does not change size), so such a
// report makes no call.
struct BarShown {
    HWND dialog = nullptr;
    int32_t percentage = -1;
    int left = 0, right = 0;
    int edge = -1;
};
static BarShown Shown;

DLGPROC OpenProgressDialog()
{
    HINSTANCE instance =
        Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->Instance : Globals.SetupInstance;
    HWND owner = Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->MainWindow : nullptr;
    ProgressTemplate = LoadDialogTemplate(Globals.LanguageLibrary, DLG_STATUS);
    const DLGTEMPLATE* dialogTemplate =
        ProgressTemplate ? (const DLGTEMPLATE*)GlobalLock(ProgressTemplate) : nullptr;
    Globals.ProgressDialog =
        dialogTemplate ? CreateDialogIndirectParamA(instance, dialogTemplate, owner, SHOWSTATUS, 0)
                       : nullptr;
    if (Globals.ProgressDialog) {
        SetWindowPos(Globals.ProgressDialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ShowWindow(Globals.ProgressDialog, SW_SHOWNORMAL);
        UpdateWindow(Globals.ProgressDialog);
    }
    return SHOWSTATUS;
}

int CloseProgressDialog(DLGPROC, int result)
{
    if (Globals.ProgressDialog)
        DestroyWindow(Globals.ProgressDialog);
    Globals.ProgressDialog = nullptr;
    Shown = BarShown{};
    if (ProgressTemplate) {
        GlobalUnlock(ProgressTemplate);
        GlobalFree(ProgressTemplate);
        ProgressTemplate = nullptr;
    }
    RefreshAllWindows();
    return result;
}

int32_t ProgressPercentage(int32_t done, int32_t total)
{
    if (total == 0)
        return 0;
    // 64-bit: done * 100 leaves 32 bits for sections above 21 MB.
    int64_t percentage = (int64_t)done * 100 / total;
    return percentage > 100 ? 100 : (int32_t)percentage;
}

int ProgressFillEdge(int32_t done, int32_t total, int left, int right)
{
    if (total == 0)
        return 0;
    int64_t width = right - left;
    // Hundredths keep the product small; a total below 100 has none, so it is used whole.
    int64_t edge =
        total / 100 ? (int64_t)(done / 100) * width / (total / 100) : (int64_t)done * width / total;
    if (edge < 0)
        edge = 0;
    return edge > right ? right : (int)edge;
}

void UpdateProgress(int32_t done, int32_t total)
{
    if (!Globals.ProgressDialog)
        return;
    int32_t percentage = ProgressPercentage(done, total);
    if (Shown.dialog == Globals.ProgressDialog && Shown.percentage == percentage &&
        Shown.edge ==
            ProgressFillEdge(InstallRun.BytesDone, InstallRun.GroupTotal, Shown.left, Shown.right))
        return;
    DrawProgressBar(Globals.ProgressDialog, percentage);
}

void DrawProgressBar(HWND dialog, int32_t percentage)
{
    char text[16];
    snprintf(text, sizeof text, "%ld%%", (long)percentage);
    int length = (int)strlen(text);
    HWND bar = GetDlgItem(dialog, IDC_STATUS_BAR);
    if (!bar)
        return;
    HDC dc = GetDC(bar);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, length, &extent);
    RECT r;
    GetClientRect(bar, &r);
    int x = (r.right - extent.cx - r.left) / 2;
    int y = extent.cy > r.bottom - r.top ? 2 : (r.bottom - extent.cy - r.top) / 2;

    FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    int edge = ProgressFillEdge(InstallRun.BytesDone, InstallRun.GroupTotal, r.left, r.right);
    Shown = BarShown{dialog, percentage, (int)r.left, (int)r.right, edge};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ previous = SelectObject(dc, blue);
    Rectangle(dc, r.left, r.top, edge, r.bottom);
    if (r.right - edge - 2 > 0)
        PatBlt(dc, edge + 1, r.top + 1, r.right - edge - 2, r.bottom - r.top - 2, WHITENESS);
    SelectObject(dc, previous);
    DeleteObject(blue);

    // The text is white over the filled part and blue over the empty part: each colour is
    // written once with the other part excluded from drawing.
    if (edge >= x) {
        SetBkMode(dc, TRANSPARENT);
        ExcludeClipRect(dc, edge, r.top, r.right, r.bottom);
        COLORREF old = SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, x, y, text, length);
        SetTextColor(dc, old);
        ReleaseDC(bar, dc);
        dc = GetDC(bar);  // a fresh context drops the exclusion
    }
    if (x + extent.cx >= edge) {
        SetBkMode(dc, TRANSPARENT);
        ExcludeClipRect(dc, r.left, r.top, edge, r.bottom);
        COLORREF old = SetTextColor(dc, RGB(0, 0, 255));
        TextOutA(dc, x, y, text, length);
        SetTextColor(dc, old);
    }
    ReleaseDC(bar, dc);
}

int PumpAndCheckCancel()
{
    MSG message;
    while (!Globals.CancelRequested && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (Globals.ProgressDialog && IsDialogMessageA(Globals.ProgressDialog, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return Globals.CancelRequested;
}

INT_PTR CALLBACK SHOWSTATUS(HWND dialog, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        Globals.CancelRequested = 0;
        SetDlgItemTextA(dialog, IDC_STATUS_LINE, "");
        SetDlgItemTextA(dialog, IDC_STATUS_BAR, "");
        SetDlgItemTextA(dialog, IDC_STATUS_TITLE, "");
        CenterWindow(dialog, TRUE);
        return TRUE;
    case WM_COMMAND:
        // Cancel, Enter and Escape all arrive here. The dialog only hides: the run stops at
        // its next test of the flag and destroys the dialog itself.
        Globals.CancelRequested = 1;
        ShowWindow(dialog, SW_HIDE);
        return FALSE;
    }
    return FALSE;
}
