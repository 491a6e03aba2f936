// Screenshots: the screen (or one window's rectangle of it) copied with GDI into a DIB and
// written as PNG. A window-only shot shows what is on screen there, overlapping windows too.
#include "tests/uidriver/driver/png.h"
#include "tests/uidriver/driver/uidriver.h"

// Creates or truncates the file with no sharing and writes every byte in one call. It fails when
// the open fails, the write comes up short, or the close fails; the handle is closed even after a
// failed write.
static bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& data)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    bool ok = WriteFile(f, data.data(), (DWORD)data.size(), &done, nullptr) && done == data.size();
    return CloseHandle(f) && ok;
}

int CmdScreenshot(const Options& o)
{
    // The virtual screen covers every monitor, and its origin can be negative, so the rectangle
    // starts at SM_XVIRTUALSCREEN rather than at 0.
    RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    screen.right = screen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    screen.bottom = screen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    RECT r = screen;
    if (HasSelector(o)) {
        HWND h = WaitWindow(o, o.timeoutMs);
        if (!h)
            return Fail(L"timed out waiting for " + SelectorText(o));
        RECT w;
        GetWindowRect(h, &w);
        // Clipping keeps the copy on the screen. A window at left -50 and 200 wide, on a screen
        // starting at 0, gives a shot 150 pixels wide.
        if (!IntersectRect(&r, &w, &screen))
            return Fail(L"window " + HwndText(h) + L" is off the screen");
    }
    int width = r.right - r.left, height = r.bottom - r.top;

    HDC screenDc = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screenDc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;  // top row first, as PNG wants
    bi.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel every row is a multiple of 4 bytes with no padding, so the loop below
    // can index pixel i at i * 4 throughout.
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib) {
        HGDIOBJ old = SelectObject(mem, dib);
        ok = BitBlt(mem, 0, 0, width, height, screenDc, r.left, r.top, SRCCOPY | CAPTUREBLT);
        // GDI may batch drawing, so this makes sure the copy has reached bits before they are
        // read.
        GdiFlush();
        SelectObject(mem, old);
    }
    std::vector<uint8_t> rgb;
    if (ok) {
        const uint8_t* p = (const uint8_t*)bits;  // B, G, R, unused
        rgb.resize((size_t)width * height * 3);
        for (size_t i = 0; i < (size_t)width * height; ++i) {
            // The DIB stores each pixel as blue, green, red, so pixel i's red is the third byte at
            // i * 4 + 2.
            rgb[i * 3] = p[i * 4 + 2];
            rgb[i * 3 + 1] = p[i * 4 + 1];
            rgb[i * 3 + 2] = p[i * 4];
        }
    }
    // The GDI objects are released on both paths before any failure is reported.
    if (dib)
        DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screenDc);
    if (!ok)
        return Fail(L"could not copy the screen");
    if (!WriteWholeFile(o.args[0], EncodePng(rgb.data(), width, height)))
        return Fail(L"could not write " + o.args[0]);
    return kOk;
}
