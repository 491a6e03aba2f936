/*
 * Implements the Banner window class, which paints one bitmap from the language library centred in
 * its client area. Each window keeps a small movable memory block, with its handle in the window's
 * extra bytes. The block is created on WM_CREATE, filled with the client size on WM_SIZE, read on
 * WM_PAINT and freed on WM_DESTROY. DrawBanner loads the bitmap afresh on every paint and blits a
 * copy of it.
 */
#include "setup/shell/banner.h"

#include "setup/shell/setup_state.h"

#include <cstring>

static const char kBannerClass[] = "Banner";
static const char kBannerBitmap[] = "kelInstBmp";
constexpr int BANNER_DATA_SIZE = 16;  // client width and height, 16 bits each, and room to spare

ATOM RegisterBannerClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BANNERPROC;
    wc.cbWndExtra = sizeof(LONG_PTR);  // handle of the banner's data block
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kBannerClass;
    // Dialog templates come from the language library; a global class lets a dialog made
    // with the library's module handle find the control too.
    wc.style = CS_GLOBALCLASS;
    return RegisterClassA(&wc);
}

static HGLOBAL AllocateBannerData()
{
    // Allocation is tried three times: plainly, after compacting for the block's size, and after a
    // further compaction; the handle may still be null.
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, BANNER_DATA_SIZE);
    if (!data) {
        GlobalCompact(BANNER_DATA_SIZE);
        data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, BANNER_DATA_SIZE);
    }
    if (!data) {
        GlobalCompact(GlobalCompact(0));
        data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, BANNER_DATA_SIZE);
    }
    return data;
}

void DrawBanner(HDC dc, const SHORT* size)
{
    HBITMAP loaded = LoadBitmapA(Globals.LanguageLibrary, kBannerBitmap);
    if (!loaded)
        return;
    BITMAP bm;
    GetObjectA(loaded, sizeof bm, &bm);
    // Buffer size for GetBitmapBits: bytes per scan line times rows times planes.
    DWORD bytes = (DWORD)bm.bmWidthBytes * bm.bmHeight * bm.bmPlanes;
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!bits) {
        GlobalCompact(bytes);
        bits = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    }
    if (bits) {
        void* p = GlobalLock(bits);
        GetBitmapBits(loaded, (LONG)bytes, p);
        bm.bmBits = p;
        HBITMAP copy = CreateBitmapIndirect(&bm);
        HDC memory = CreateCompatibleDC(dc);
        if (copy && memory) {
            HGDIOBJ old = SelectObject(memory, copy);
            // Centring example: a 200-wide control and a 300-wide bitmap give x = -50, so the
            // bitmap's middle 200 columns show.
            BitBlt(dc, (size[0] - bm.bmWidth) / 2, (size[1] - bm.bmHeight) / 2, bm.bmWidth,
                   bm.bmHeight, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
        }
        if (memory)
            DeleteDC(memory);
        if (copy)
            DeleteObject(copy);
        GlobalUnlock(bits);
        GlobalFree(bits);
    }
    DeleteObject(loaded);
}

LRESULT CALLBACK BANNERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HGLOBAL data = (HGLOBAL)GetWindowLongPtrA(window, 0);
    switch (message) {
    // A failed allocation stores a null handle; the other messages then skip their work, so the
    // control paints only its white class background.
    case WM_CREATE: SetWindowLongPtrA(window, 0, (LONG_PTR)AllocateBannerData()); return 0;
    case WM_SIZE:
        if (data) {
            SHORT* size = (SHORT*)GlobalLock(data);
            size[0] = (SHORT)LOWORD(lParam);
            size[1] = (SHORT)HIWORD(lParam);
            GlobalUnlock(data);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (data) {
            DrawBanner(dc, (const SHORT*)GlobalLock(data));
            GlobalUnlock(data);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        if (data) {
            GlobalFree(data);
            // The slot is cleared so a later message does not use the freed handle.
            SetWindowLongPtrA(window, 0, 0);
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
