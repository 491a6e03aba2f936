// Controls inside a top-level window: read their texts, items and states, and act on them
// the way a user's keyboard or mouse would, notifications included.
#include "tests/uidriver/driver/uidriver.h"

// Messages a control answers by itself (texts, items, selection): a plain send with a
// timeout, so a hung program fails the command instead of hanging it.
static bool SendQuick(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* result)
{
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(h, msg, w, l, SMTO_ABORTIFHUNG, 5000, &r))
        return false;
    if (result)
        *result = (LRESULT)r;
    return true;
}

// User actions (clicks, notifications) may run the program's own code, which may open a
// modal dialog and not return until someone answers it. They go out with
// SendMessageCallback, which queues them as sent messages that no timeout drops; the driver
// then waits a short while for the handler to finish, so that in the usual case the next
// command sees its effect, and otherwise returns and lets the handler run on.
static ULONG_PTR g_lastSent = 0, g_lastDone = 0;

static void CALLBACK OnDelivered(HWND, UINT, ULONG_PTR seq, LRESULT)
{
    if (seq > g_lastDone)
        g_lastDone = seq;
}

bool Deliver(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    ULONG_PTR seq = ++g_lastSent;
    if (!SendMessageCallbackW(h, msg, w, l, OnDelivered, seq))
        return false;
    Deadline settle(1000);
    while (g_lastDone < seq && !settle.Passed()) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        if (g_lastDone < seq)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

struct FindState {
    int id;
    HWND found;
};

static BOOL CALLBACK FindById(HWND h, LPARAM lp)
{
    FindState* st = (FindState*)lp;
    // Compare 16 bits: ids come from dialog templates (WORD) or WM_COMMAND (LOWORD).
    if ((GetDlgCtrlID(h) & 0xFFFF) == (st->id & 0xFFFF)) {
        st->found = h;
        return FALSE;
    }
    return TRUE;
}

HWND FindControl(HWND top, int id)
{
    FindState st{id, nullptr};
    EnumChildWindows(top, FindById, (LPARAM)&st);
    return st.found;
}

static std::wstring IdText(int id) { return std::to_wstring(id & 0xFFFF); }

// Waits for the window and for its control with --id.
static int FindTarget(const Options& o, HWND* ctl)
{
    Deadline d(o.timeoutMs);
    for (;;) {
        HWND top = WaitWindow(o, 0);
        if (top && (*ctl = FindControl(top, *o.id)) != nullptr)
            return kOk;
        if (d.Passed()) {
            if (!top)
                return Fail(L"timed out waiting for " + SelectorText(o));
            return Fail(L"no control with id " + IdText(*o.id) + L" in " + HwndText(top));
        }
        Sleep(kPollMs);
    }
}

// A user cannot type into or click a disabled control; the driver refuses too, so a test
// notices a control that the program should have enabled.
static int CheckEnabled(HWND ctl)
{
    if (!IsWindowEnabled(ctl))
        return Fail(L"control " + IdText(GetDlgCtrlID(ctl)) + L" is disabled");
    return kOk;
}

static void Notify(HWND ctl, WORD code)
{
    Deliver(GetParent(ctl), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl) & 0xFFFF, code), (LPARAM)ctl);
}

bool ControlText(HWND ctl, std::wstring* out)
{
    LRESULT len = 0, got = 0;
    if (!SendQuick(ctl, WM_GETTEXTLENGTH, 0, 0, &len))
        return false;
    std::wstring s(len + 1, L'\0');
    if (!SendQuick(ctl, WM_GETTEXT, len + 1, (LPARAM)s.data(), &got))
        return false;
    s.resize(got >= 0 && got <= len ? got : 0);
    *out = s;
    return true;
}

static bool IsClass(HWND h, const wchar_t* name)
{
    return lstrcmpiW(ClassOf(h).c_str(), name) == 0;
}

struct ChildList {
    std::vector<HWND> all;
};

static BOOL CALLBACK CollectChild(HWND h, LPARAM lp)
{
    ((ChildList*)lp)->all.push_back(h);
    return TRUE;
}

static std::vector<HWND> Children(HWND top)
{
    ChildList l;
    EnumChildWindows(top, CollectChild, (LPARAM)&l);
    return l.all;
}

int CmdChildren(const Options& o)
{
    HWND top = WaitWindow(o, o.timeoutMs);
    if (!top)
        return Fail(L"timed out waiting for " + SelectorText(o));
    for (HWND c : Children(top)) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, top, (POINT*)&r, 2);
        std::wstring text;
        if (!ControlText(c, &text))
            text = L"(no answer)";
        wchar_t buf[160];
        swprintf(buf, 160, L" style=0x%08lx rect=%ld,%ld,%ld,%ld",
                 (unsigned long)GetWindowLongW(c, GWL_STYLE), r.left, r.top, r.right, r.bottom);
        Print(L"id=" + IdText(GetDlgCtrlID(c)) + L" hwnd=" + HwndText(c) + L" class=\"" +
              Escape(ClassOf(c)) + L"\"" + buf + L" text=\"" + Escape(text) + L"\"");
    }
    return kOk;
}

int CmdTexts(const Options& o)
{
    HWND top = WaitWindow(o, o.timeoutMs);
    if (!top)
        return Fail(L"timed out waiting for " + SelectorText(o));
    for (HWND c : Children(top)) {
        std::wstring text;
        if (!ControlText(c, &text))
            return Fail(L"control " + IdText(GetDlgCtrlID(c)) + L" does not answer");
        Print(IdText(GetDlgCtrlID(c)) + L"\t" + Escape(text));
    }
    return kOk;
}

int CmdGetText(const Options& o)
{
    HWND ctl;
    if (int rc = FindTarget(o, &ctl))
        return rc;
    std::wstring text;
    if (!ControlText(ctl, &text))
        return Fail(L"control " + IdText(*o.id) + L" does not answer");
    Print(text);
    return kOk;
}

// List boxes and combo boxes answer the same questions under different message numbers.
struct ListMessages {
    UINT count, textLen, text, getCur, setCur;
};
static const ListMessages kListBox{LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL,
                                   LB_SETCURSEL};
static const ListMessages kComboBox{CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL,
                                    CB_SETCURSEL};

static const ListMessages* ListKind(HWND ctl)
{
    if (IsClass(ctl, L"ListBox"))
        return &kListBox;
    if (IsClass(ctl, L"ComboBox"))
        return &kComboBox;
    return nullptr;
}

static bool IsMultiSelect(HWND ctl)
{
    return IsClass(ctl, L"ListBox") &&
           (GetWindowLongW(ctl, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
}

static bool ReadItems(HWND ctl, const ListMessages& m, std::vector<std::wstring>* items)
{
    LRESULT n = 0;
    if (!SendQuick(ctl, m.count, 0, 0, &n) || n < 0)
        return false;
    for (LRESULT i = 0; i < n; ++i) {
        LRESULT len = 0, got = 0;
        if (!SendQuick(ctl, m.textLen, i, 0, &len) || len < 0)
            return false;
        std::wstring s(len + 1, L'\0');
        if (!SendQuick(ctl, m.text, i, (LPARAM)s.data(), &got))
            return false;
        s.resize(got >= 0 && got <= len ? got : 0);
        items->push_back(s);
    }
    return true;
}

static int FindList(const Options& o, HWND* ctl, const ListMessages** m,
                    std::vector<std::wstring>* items)
{
    if (int rc = FindTarget(o, ctl))
        return rc;
    if (!(*m = ListKind(*ctl)))
        return Fail(L"control " + IdText(*o.id) + L" is a " + ClassOf(*ctl) +
                    L", not a list or combo box");
    if (!ReadItems(*ctl, **m, items))
        return Fail(L"control " + IdText(*o.id) + L" does not answer");
    return kOk;
}

int CmdItems(const Options& o)
{
    HWND ctl;
    const ListMessages* m;
    std::vector<std::wstring> items;
    if (int rc = FindList(o, &ctl, &m, &items))
        return rc;
    for (const std::wstring& s : items)
        Print(Escape(s));
    return kOk;
}

int CmdSelected(const Options& o)
{
    HWND ctl;
    const ListMessages* m;
    std::vector<std::wstring> items;
    if (int rc = FindList(o, &ctl, &m, &items))
        return rc;
    for (size_t i = 0; i < items.size(); ++i) {
        LRESULT sel = 0;
        bool ok = IsMultiSelect(ctl) ? SendQuick(ctl, LB_GETSEL, i, 0, &sel) && sel > 0
                                     : SendQuick(ctl, m->getCur, 0, 0, &sel) && sel == (LRESULT)i;
        if (ok)
            Print(std::to_wstring(i) + L"\t" + Escape(items[i]));
    }
    return kOk;
}

int CmdChecked(const Options& o)
{
    HWND ctl;
    if (int rc = FindTarget(o, &ctl))
        return rc;
    LRESULT st = 0;
    if (!SendQuick(ctl, BM_GETCHECK, 0, 0, &st))
        return Fail(L"control " + IdText(*o.id) + L" does not answer");
    Print(std::to_wstring(st));
    return kOk;
}

int CmdSetText(const Options& o)
{
    HWND ctl;
    if (int rc = FindTarget(o, &ctl))
        return rc;
    if (int rc = CheckEnabled(ctl))
        return rc;
    if (!SendQuick(ctl, WM_SETTEXT, 0, (LPARAM)o.text->c_str(), nullptr)) {
        // A single-line edit sends EN_CHANGE from inside WM_SETTEXT, and the program's handler
        // may still be busy (a message box). The text counts as typed when it reads back.
        std::wstring now;
        if (!ControlText(ctl, &now) || now != *o.text)
            return Fail(L"control " + IdText(*o.id) + L" does not answer");
    }
    // What typing would have told the parent beyond that: a multi-line edit sends no
    // EN_CHANGE for WM_SETTEXT, and a combo box's edit reports typing as CBN_EDITCHANGE.
    if (IsClass(ctl, L"Edit") && (GetWindowLongW(ctl, GWL_STYLE) & ES_MULTILINE))
        Notify(ctl, EN_CHANGE);
    if (IsClass(ctl, L"ComboBox"))
        Notify(ctl, CBN_EDITCHANGE);
    return kOk;
}

int CmdSelect(const Options& o)
{
    HWND ctl;
    const ListMessages* m;
    std::vector<std::wstring> items;
    if (int rc = FindList(o, &ctl, &m, &items))
        return rc;
    if (int rc = CheckEnabled(ctl))
        return rc;
    long long index = -1;
    if (o.index) {
        index = *o.index;
    } else {
        for (size_t i = 0; i < items.size() && index < 0; ++i)
            if (items[i] == *o.item)
                index = (long long)i;
        if (index < 0)
            return Fail(L"no item \"" + Escape(*o.item) + L"\" in control " + IdText(*o.id));
    }
    if (index < 0 || index >= (long long)items.size())
        return Fail(L"index " + std::to_wstring(index) + L" is outside the " +
                    std::to_wstring(items.size()) + L" items");
    LRESULT r = 0;
    bool ok = IsMultiSelect(ctl) ? SendQuick(ctl, LB_SETSEL, TRUE, (LPARAM)index, &r)
                                 : SendQuick(ctl, m->setCur, (WPARAM)index, 0, &r);
    if (!ok || r == LB_ERR)
        return Fail(L"control " + IdText(*o.id) + L" refused the selection");
    // Setting the selection from outside notifies nobody; a click would have.
    if (m == &kComboBox)
        Notify(ctl, CBN_SELCHANGE);
    else if (GetWindowLongW(ctl, GWL_STYLE) & LBS_NOTIFY)
        Notify(ctl, LBN_SELCHANGE);
    return kOk;
}

// Clicks until the box shows the wanted state: an automatic three-state box needs up to
// two clicks, and a box the program checks itself needs one that it honours.
static int SetCheck(const Options& o, int wanted)
{
    HWND ctl;
    if (int rc = FindTarget(o, &ctl))
        return rc;
    if (int rc = CheckEnabled(ctl))
        return rc;
    for (int clicks = 0;; ++clicks) {
        LRESULT st = 0;
        if (!SendQuick(ctl, BM_GETCHECK, 0, 0, &st))
            return Fail(L"control " + IdText(*o.id) + L" does not answer");
        if (st == wanted)
            return kOk;
        if (clicks == 3)
            return Fail(L"control " + IdText(*o.id) + L" stays at state " + std::to_wstring(st) +
                        L" after 3 clicks");
        Deliver(ctl, BM_CLICK, 0, 0);
    }
}

int CmdCheck(const Options& o)
{
    int wanted = o.state.value_or(BST_CHECKED);
    if (wanted < 0 || wanted > 2)
        return Fail(L"--state must be 0, 1 or 2");
    return SetCheck(o, wanted);
}

int CmdUncheck(const Options& o) { return SetCheck(o, BST_UNCHECKED); }

// "&Yes" is also found as "Yes"; "&&" stands for one '&'.
static std::wstring WithoutMnemonic(const std::wstring& s)
{
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&' && i + 1 < s.size())
            ++i;
        out += s[i];
    }
    return out;
}

static HWND ButtonByText(HWND top, const std::wstring& want)
{
    for (HWND c : Children(top)) {
        std::wstring t;
        if (IsClass(c, L"Button") && ControlText(c, &t) &&
            (t == want || WithoutMnemonic(t) == want))
            return c;
    }
    return nullptr;
}

int CmdClick(const Options& o)
{
    HWND ctl = nullptr;
    if (o.id) {
        if (int rc = FindTarget(o, &ctl))
            return rc;
    } else {
        Deadline d(o.timeoutMs);
        for (;;) {
            HWND top = WaitWindow(o, 0);
            if (top && (ctl = ButtonByText(top, *o.text)) != nullptr)
                break;
            if (d.Passed())
                return top ? Fail(L"no button \"" + Escape(*o.text) + L"\" in " + HwndText(top))
                           : Fail(L"timed out waiting for " + SelectorText(o));
            Sleep(kPollMs);
        }
    }
    if (int rc = CheckEnabled(ctl))
        return rc;
    if (!Deliver(ctl, BM_CLICK, 0, 0))
        return Fail(L"could not click " + HwndText(ctl));
    return kOk;
}
