/*
 * Loads strings of the language library and builds message boxes, multi-line texts, dialog
 * template copies, centred windows and repaints from them. Missing strings read as empty, so an
 * absent caption leaves the box untitled, and a message whose own text is missing is not shown at
 * all.
 */
#include "setup/shell/messages.h"

#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int LoadLibraryString(UINT number, char* buffer, int size)
{
    int n = LoadStringA(Globals.LanguageLibrary, number, buffer, size);
    if (n <= 0 && size > 0)
        buffer[0] = '\0';
    return n > 0 ? n : 0;
}

int LoadMessageLines(UINT number, char* buffer, int size)
{
    if (size <= 0 || !LoadLibraryString(number, buffer, size))
        return 0;
    // The first string holds the line count, 1 to 10, and the lines are the strings after it: a
    // count of 3 at string 500 appends strings 501, 502 and 503.
    int count = atoi(buffer);
    if (count < 1 || count > 10)
        return 0;
    // The buffer is zeroed and its last byte forced to zero, so a line cut at the end still leaves
    // a terminated string.
    memset(buffer, 0, size);
    int length = 0;
    for (int i = 1; i <= count && length < size - 1; i++)
        length += LoadLibraryString(number + i, buffer + length, size - length);
    buffer[size - 1] = '\0';
    return 1;
}

void ShowMessage(UINT number)
{
    char text[256], caption[128];
    if (!LoadLibraryString(number, text, sizeof text))
        return;
    LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
    SetupMessageBox(GetActiveWindow(), number, text, caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

void ShowFormattedMessage(UINT number, const char* argument)
{
    char format[256], caption[128], text[516];
    if (!LoadLibraryString(number, format, sizeof format))
        return;
    LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
    // The format comes from our own language library and takes exactly one string.
    snprintf(text, sizeof text, format, argument);
    SetupMessageBox(GetActiveWindow(), number, text, caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

int ShowLibraryMessage(HWND owner, HMODULE module, const char* text, UINT style, UINT number,
                       int answer)
{
    char copy[256], caption[80];
    // The text is copied and cut to 255 characters, and the caption comes from the given module
    // rather than the language library.
    lstrcpynA(copy, text, sizeof copy);
    if (LoadStringA(module, IDS_LIBRARY_CAPTION, caption, sizeof caption) <= 0)
        caption[0] = '\0';
    return SetupMessageBox(owner, number, copy, caption, style | MB_ICONINFORMATION, answer);
}

void CenterWindow(HWND window, BOOL repaint)
{
    RECT r;
    GetWindowRect(window, &r);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int width = r.right - r.left, height = r.bottom - r.top;
    // Size is clamped to the screen before centring: a 1000 by 900 window on an 800 by 600 screen
    // becomes 800 by 600 at 0,0.
    if (height > screenHeight)
        height = screenHeight;
    if (width > screenWidth)
        width = screenWidth;
    MoveWindow(window, (screenWidth - width) / 2, (screenHeight - height) / 2, width, height,
               repaint);
}

HGLOBAL LoadDialogTemplate(HMODULE module, UINT number)
{
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(number), (LPCSTR)RT_DIALOG);
    if (!resource)
        return nullptr;
    DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return nullptr;
    // The resource is copied into a fresh movable block, which the caller owns; null is returned
    // when the resource is missing, empty or cannot be loaded.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!copy)
        return nullptr;
    memcpy(GlobalLock(copy), bytes, size);
    GlobalUnlock(copy);
    return copy;
}

// Updating another program's window sends it WM_PAINT and waits for the answer without
// limit, so one hung program would freeze setup; other programs repaint themselves.
static bool OwnWindow(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

static BOOL CALLBACK UpdateChild(HWND child, LPARAM)
{
    if (OwnWindow(child))
        UpdateWindow(child);
    return TRUE;
}

static BOOL CALLBACK UpdateChildrenOf(HWND top, LPARAM)
{
    if (OwnWindow(top))
        EnumChildWindows(top, UpdateChild, 0);
    return TRUE;
}

int RefreshAllWindows()
{
    // Without a current setup record nothing is updated and 0 is returned.
    if (!Globals.CurrentSetupRecord)
        return 0;
    EnumWindows(UpdateChildrenOf, 0);  // every top-level window of setup's, in list order
    return 1;
}
