// Message boxes of the program under test: find one, report its caption and text, answer it.
#include "tests/uidriver/driver/uidriver.h"

static const struct {
    const wchar_t* name;
    int id;
} kButtons[] = {{L"ok", IDOK},
                {L"cancel", IDCANCEL},
                {L"abort", IDABORT},
                {L"retry", IDRETRY},
                {L"ignore", IDIGNORE},
                {L"yes", IDYES},
                {L"no", IDNO},
                {L"close", IDCLOSE},
                {L"help", IDHELP},
                {L"tryagain", IDTRYAGAIN},
                {L"continue", IDCONTINUE}};

constexpr int kTextId = 0xFFFF;  // the message text's static
constexpr int kIconId = 1088;    // the icon's static

// A dialog may carry a 0xFFFF static too; a message box has nothing but its text, its icon
// and buttons with the standard ids, which tells it from a dialog with the same caption.
static bool IsMessageBox(HWND h)
{
    if (ClassOf(h) != L"#32770")
        return false;
    bool hasText = false;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c) & 0xFFFF;
        std::wstring cls = ClassOf(c);
        if (lstrcmpiW(cls.c_str(), L"Static") == 0 && (id == kTextId || id == kIconId)) {
            hasText |= id == kTextId;
        } else if (lstrcmpiW(cls.c_str(), L"Button") != 0 || id < IDOK || id > IDCONTINUE) {
            return false;
        }
    }
    return hasText;
}

static HWND WaitMessageBox(const Options& o)
{
    Deadline d(o.timeoutMs);
    for (;;) {
        for (HWND h : MatchingWindows(o))
            if (IsMessageBox(h))
                return h;
        if (d.Passed())
            return nullptr;
        Sleep(kPollMs);
    }
}

static bool ButtonId(const std::wstring& name, int* id)
{
    for (const auto& b : kButtons)
        if (lstrcmpiW(name.c_str(), b.name) == 0) {
            *id = b.id;
            return true;
        }
    long long v;
    if (!ParseInt(name, &v) || v < IDOK || v > IDCONTINUE)
        return false;
    *id = (int)v;
    return true;
}

int CmdMsgbox(const Options& o)
{
    int id = 0;
    if (o.button && !ButtonId(*o.button, &id))
        return Fail(L"unknown button \"" + *o.button + L"\"");
    HWND box = WaitMessageBox(o);
    if (!box)
        return Fail(L"timed out waiting for a message box, " + SelectorText(o));
    std::wstring text;
    HWND textCtl = FindControl(box, kTextId);
    if (!textCtl || !ControlText(textCtl, &text))
        return Fail(L"message box " + HwndText(box) + L" does not answer");
    Print(WindowText(box));
    Print(text);
    if (!o.button)
        return kOk;

    HWND btn = FindControl(box, id);
    if (!btn) {
        std::wstring have;
        for (const auto& b : kButtons)
            if (FindControl(box, b.id))
                have += L" " + std::wstring(b.name);
        return Fail(L"message box " + HwndText(box) + L" has no button " + *o.button +
                    L"; it has:" + have);
    }
    if (!Deliver(btn, BM_CLICK, 0, 0))
        return Fail(L"could not click " + HwndText(btn));
    // Answered means gone: the next command must not find this box again.
    Deadline d(o.timeoutMs > 2000 ? o.timeoutMs : 2000);
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (d.Passed())
            return Fail(L"message box " + HwndText(box) + L" stays after the click");
        Sleep(kPollMs);
    }
    return kOk;
}
