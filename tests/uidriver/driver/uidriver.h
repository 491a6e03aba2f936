// The UI driver: a console program that tests run, one command per call, beside the program
// under test in the same Wine session. Texts travel as UTF-16 inside and UTF-8 on the
// command line and on stdout, so the French texts of the programs under test compare as
// written in the scripts.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Everything one command line can say; each command reads what it needs.
struct Options {
    // Window selection. All given criteria must hold; the first match in Z order wins.
    std::optional<HWND> hwnd;
    std::optional<std::wstring> windowClass;  // exact, case-insensitive (as class names are)
    std::optional<std::wstring> caption;      // exact
    std::optional<std::wstring> captionHas;   // substring
    bool hidden = false;                      // also match windows that are not visible
    DWORD timeoutMs = 10000;

    std::optional<int> id;  // control id (low 16 bits compared)
    std::optional<std::wstring> text;
    std::optional<int> index;
    std::optional<std::wstring> item;
    std::optional<int> state;
    std::optional<std::wstring> button;
    std::optional<int> code;
    std::optional<double> seconds;
    std::optional<std::wstring> session;  // dummy: agree, refuse or hang
    std::vector<std::wstring> args;       // positional arguments
};

// Exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1;  // not found, timed out, or the window refused
constexpr int kUsage = 2;

// output.cpp
void Print(const std::wstring& line);        // one line, UTF-8, "\n" end
void PrintErr(const std::wstring& text);     // as is, UTF-8, on stderr
int Fail(const std::wstring& message);       // "uidriver: message" on stderr; returns kFailed
std::wstring Escape(const std::wstring& s);  // CR, LF, TAB and '"' as \r \n \t \"
std::wstring HwndText(HWND h);               // "0x1005c"
bool ParseInt(const std::wstring& s, long long* out);  // decimal or 0x hex, optional '-'

// Deadlines for every wait.
struct Deadline {
    ULONGLONG end;
    explicit Deadline(DWORD ms) : end(GetTickCount64() + ms) {}
    bool Passed() const { return GetTickCount64() >= end; }
};
constexpr DWORD kPollMs = 50;

// windows.cpp
bool HasSelector(const Options& o);
std::wstring SelectorText(const Options& o);  // for messages: class="X" caption="Y"
std::vector<HWND> MatchingWindows(const Options& o);
HWND WaitWindow(const Options& o, DWORD timeoutMs);  // nullptr after the timeout
std::wstring WindowText(HWND h);                     // top-level caption, no message sent
std::wstring ClassOf(HWND h);
int CmdList(const Options& o);
int CmdFind(const Options& o);
int CmdWait(const Options& o);
int CmdWaitGone(const Options& o);
int CmdForeground(const Options& o);
int CmdActivate(const Options& o);
int CmdClose(const Options& o);
int CmdCommand(const Options& o);

// controls.cpp
HWND FindControl(HWND top, int id);
bool ControlText(HWND ctl, std::wstring* out);       // WM_GETTEXT with a timeout
bool Deliver(HWND h, UINT msg, WPARAM w, LPARAM l);  // as a user action would, see controls.cpp
int CmdChildren(const Options& o);
int CmdTexts(const Options& o);
int CmdGetText(const Options& o);
int CmdItems(const Options& o);
int CmdSelected(const Options& o);
int CmdChecked(const Options& o);
int CmdSetText(const Options& o);
int CmdSelect(const Options& o);
int CmdCheck(const Options& o);
int CmdUncheck(const Options& o);
int CmdClick(const Options& o);

// msgbox.cpp
int CmdMsgbox(const Options& o);

// dummy.cpp
int CmdDummy(const Options& o);

// screenshot.cpp
int CmdScreenshot(const Options& o);

// profile.cpp
int CmdProfileGet(const Options& o);
int CmdProfileSet(const Options& o);
int CmdProfileDelete(const Options& o);
