// A stand-in top-level window of a given class and caption, for tests that need "a window
// of class X exists". It prints its handle, then one line per activation ("activated") and
// "closed" when asked to close, so a test can see what the program under test did to it.
// As another program at the end of a session it prints "query" for WM_QUERYENDSESSION and
// "end 1" or "end 0" for WM_ENDSESSION, and answers the query as --session says: agree
// (the default), refuse, or hang (its window needs painting and its thread sleeps for
// --seconds, default 60, before it serves any message; it has a child control that needs
// painting too).
#include "tests/uidriver/driver/uidriver.h"

static bool RefuseEndSession;

static LRESULT CALLBACK DummyProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    switch (msg) {
    case WM_QUERYENDSESSION: Print(L"query"); return RefuseEndSession ? FALSE : TRUE;
    case WM_ENDSESSION: Print(w ? L"end 1" : L"end 0"); return 0;
    case WM_ACTIVATE:
        if (LOWORD(w) != WA_INACTIVE)
            Print(L"activated");
        break;
    case WM_CLOSE:
        Print(L"closed");
        DestroyWindow(h);
        return 0;
    case WM_TIMER: DestroyWindow(h); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(h, msg, w, l);
}

int CmdDummy(const Options& o)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DummyProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = o.windowClass->c_str();
    if (!RegisterClassW(&wc))
        return Fail(L"could not register class \"" + *o.windowClass + L"\"");
    HWND h =
        CreateWindowExW(0, wc.lpszClassName, o.caption.value_or(L"").c_str(), WS_OVERLAPPEDWINDOW,
                        40, 40, 320, 120, nullptr, nullptr, wc.hInstance, nullptr);
    if (!h)
        return Fail(L"could not create the window");
    std::wstring session = o.session.value_or(L"agree");
    RefuseEndSession = session == L"refuse";
    if (o.seconds && session != L"hang")
        SetTimer(h, 1, (UINT)(*o.seconds * 1000), nullptr);
    // Shown without activation, so that any later "activated" line is someone else's doing.
    if (!o.hidden)
        ShowWindow(h, SW_SHOWNOACTIVATE);
    Print(HwndText(h));
    if (session == L"hang") {
        HWND child = CreateWindowExW(0, L"STATIC", L"busy", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20,
                                     h, nullptr, wc.hInstance, nullptr);
        InvalidateRect(h, nullptr, TRUE);
        InvalidateRect(child, nullptr, TRUE);
        Sleep((DWORD)(o.seconds.value_or(60) * 1000));
        return kOk;
    }
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return kOk;
}
