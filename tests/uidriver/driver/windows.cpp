// Top-level windows: selection by handle, class and caption, waits, listings, and the
// commands that act on a whole window.
#include "tests/uidriver/driver/uidriver.h"

// Only the four window criteria count; hidden and timeoutMs alone select nothing.
bool HasSelector(const Options& o) { return o.hwnd || o.windowClass || o.caption || o.captionHas; }

// For messages, for example window class="X" (visible), or window any (visible) when no criterion
// is given.
std::wstring SelectorText(const Options& o)
{
    std::wstring s;
    if (o.hwnd)
        s += L" hwnd=" + HwndText(*o.hwnd);
    if (o.windowClass)
        s += L" class=\"" + Escape(*o.windowClass) + L"\"";
    if (o.caption)
        s += L" caption=\"" + Escape(*o.caption) + L"\"";
    if (o.captionHas)
        s += L" caption contains \"" + Escape(*o.captionHas) + L"\"";
    if (s.empty())
        s = L" any";
    if (!o.hidden)
        s += L" (visible)";
    return L"window" + s;
}

// For a window of another process GetWindowText reads the caption Wine keeps for it and
// sends nothing, so a hung program cannot hang the driver here.
std::wstring WindowText(HWND h)
{
    int n = GetWindowTextLengthW(h);
    std::wstring s(n + 1, L'\0');
    // The length includes room for the terminator. The result is cut to what was actually copied,
    // which can be shorter if the caption changed in between, and to empty on failure.
    n = GetWindowTextW(h, s.data(), n + 1);
    s.resize(n > 0 ? n : 0);
    return s;
}

std::wstring ClassOf(HWND h)
{
    wchar_t buf[256];
    // Class names longer than 255 characters are cut short; a failure gives an empty string.
    int n = GetClassNameW(h, buf, 256);
    return std::wstring(buf, n > 0 ? n : 0);
}

// Checks go cheapest first, and the caption is read only when a caption criterion is set. IsWindow
// rejects a given hwnd that no longer exists.
static bool Matches(HWND h, const Options& o)
{
    if (!IsWindow(h))
        return false;
    if (!o.hidden && !IsWindowVisible(h))
        return false;
    if (o.hwnd && h != *o.hwnd)
        return false;
    if (o.windowClass && lstrcmpiW(ClassOf(h).c_str(), o.windowClass->c_str()) != 0)
        return false;
    if (o.caption || o.captionHas) {
        std::wstring t = WindowText(h);
        if (o.caption && t != *o.caption)
            return false;
        if (o.captionHas && t.find(*o.captionHas) == std::wstring::npos)
            return false;
    }
    return true;
}

struct EnumState {
    const Options* o;
    std::vector<HWND> found;
};

static BOOL CALLBACK CollectTop(HWND h, LPARAM lp)
{
    EnumState* st = (EnumState*)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    // The driver's own process is skipped, so it never matches its own windows. Returning TRUE
    // collects every match, in EnumWindows' top-to-bottom order.
    if (pid != GetCurrentProcessId() && Matches(h, *st->o))
        st->found.push_back(h);
    return TRUE;
}

std::vector<HWND> MatchingWindows(const Options& o)
{
    EnumState st{&o, {}};
    EnumWindows(CollectTop, (LPARAM)&st);
    return st.found;
}

HWND WaitWindow(const Options& o, DWORD timeoutMs)
{
    // The check comes before the deadline test, so a timeout of 0 still looks once. The topmost
    // match is returned.
    Deadline d(timeoutMs);
    for (;;) {
        std::vector<HWND> w = MatchingWindows(o);
        if (!w.empty())
            return w[0];
        if (d.Passed())
            return nullptr;
        Sleep(kPollMs);
    }
}

// hwnd= pid= visible= rect= class= caption=
static std::wstring WindowLine(HWND h)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    RECT r{};
    GetWindowRect(h, &r);
    wchar_t buf[160];
    swprintf(buf, 160, L" pid=%lu visible=%d rect=%ld,%ld,%ld,%ld", (unsigned long)pid,
             IsWindowVisible(h) ? 1 : 0, r.left, r.top, r.right, r.bottom);
    return L"hwnd=" + HwndText(h) + buf + L" class=\"" + Escape(ClassOf(h)) + L"\" caption=\"" +
           Escape(WindowText(h)) + L"\"";
}

int CmdList(const Options& o)
{
    for (HWND h : MatchingWindows(o))
        Print(WindowLine(h));
    return kOk;
}

int CmdFind(const Options& o)
{
    // Zero timeout: one look and no waiting.
    HWND h = WaitWindow(o, 0);
    if (!h)
        return Fail(L"no " + SelectorText(o));
    Print(HwndText(h));
    return kOk;
}

int CmdWait(const Options& o)
{
    HWND h = WaitWindow(o, o.timeoutMs);
    if (!h)
        return Fail(L"timed out waiting for " + SelectorText(o));
    Print(HwndText(h));
    return kOk;
}

int CmdWaitGone(const Options& o)
{
    Deadline d(o.timeoutMs);
    // Succeeds at once when nothing matches, including a window that never existed.
    while (!MatchingWindows(o).empty()) {
        if (d.Passed())
            return Fail(L"timed out waiting for the end of " + SelectorText(o));
        Sleep(kPollMs);
    }
    return kOk;
}

int CmdForeground(const Options&)
{
    HWND h = GetForegroundWindow();
    if (!h)
        return Fail(L"no foreground window");
    Print(WindowLine(h));
    return kOk;
}

int CmdActivate(const Options& o)
{
    HWND h = WaitWindow(o, o.timeoutMs);
    if (!h)
        return Fail(L"timed out waiting for " + SelectorText(o));
    // A minimized window is restored first so that activation shows it.
    if (IsIconic(h))
        ShowWindow(h, SW_RESTORE);
    if (!SetForegroundWindow(h))
        return Fail(L"could not activate " + HwndText(h));
    return kOk;
}

int CmdClose(const Options& o)
{
    HWND h = WaitWindow(o, o.timeoutMs);
    if (!h)
        return Fail(L"timed out waiting for " + SelectorText(o));
    // Posted, not sent, so a hung or busy program cannot block the driver; success means only that
    // the message was queued.
    if (!PostMessageW(h, WM_CLOSE, 0, 0))
        return Fail(L"could not post WM_CLOSE to " + HwndText(h));
    return kOk;
}

int CmdCommand(const Options& o)
{
    HWND h = WaitWindow(o, o.timeoutMs);
    if (!h)
        return Fail(L"timed out waiting for " + SelectorText(o));
    // This command needs an id. If no control has that id, lParam is null, as for a menu command.
    HWND ctl = FindControl(h, *o.id);  // may be absent: menu commands have no control
    // The low word is the id and the high word the notification code, defaulting to 0; both are
    // masked to 16 bits.
    WPARAM w = MAKEWPARAM(*o.id & 0xFFFF, o.code.value_or(0) & 0xFFFF);
    if (!PostMessageW(h, WM_COMMAND, w, (LPARAM)ctl))
        return Fail(L"could not post WM_COMMAND to " + HwndText(h));
    return kOk;
}
