// Output in UTF-8 straight to the handles: the C runtime's text mode would turn "\n" into
// "\r\n" and its narrow functions would use the ANSI code page.
#include "tests/uidriver/driver/uidriver.h"

// Converts in two passes, first asking for the UTF-8 length, then filling a buffer of that size;
// empty text returns before any conversion.
static void WriteUtf8(DWORD which, const std::wstring& text)
{
    if (text.empty())
        return;
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string bytes(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), bytes.data(), n, nullptr,
                        nullptr);
    HANDLE h = GetStdHandle(which);
    const char* p = bytes.data();
    DWORD left = (DWORD)bytes.size(), done = 0;
    // WriteFile may write fewer bytes than asked, so the loop advances by what was done; it stops
    // on an error or a write of zero bytes.
    while (left > 0 && WriteFile(h, p, left, &done, nullptr) && done > 0) {
        p += done;
        left -= done;
    }
}

void PrintErr(const std::wstring& text) { WriteUtf8(STD_ERROR_HANDLE, text); }

void Print(const std::wstring& line) { WriteUtf8(STD_OUTPUT_HANDLE, line + L"\n"); }

int Fail(const std::wstring& message)
{
    WriteUtf8(STD_ERROR_HANDLE, L"uidriver: " + message + L"\n");
    return kFailed;
}

// Turns CR, LF, tab and double quote into backslash sequences so a text prints on one line.
std::wstring Escape(const std::wstring& s)
{
    std::wstring out;
    for (wchar_t c : s) {
        switch (c) {
        case L'\r': out += L"\\r"; break;
        case L'\n': out += L"\\n"; break;
        case L'\t': out += L"\\t"; break;
        case L'"': out += L"\\\""; break;
        default: out += c;
        }
    }
    return out;
}

std::wstring HwndText(HWND h)
{
    wchar_t buf[32];
    // Uses the "0x" hex form that ParseInt reads back, so a handle printed here can be passed to
    // --hwnd.
    swprintf(buf, 32, L"0x%llx", (unsigned long long)(ULONG_PTR)h);
    return buf;
}

// Optional leading minus, then decimal or "0x"-prefixed hex; "", "-" and "0x" are rejected.
// Example: "-0x1F" gives -31.
bool ParseInt(const std::wstring& s, long long* out)
{
    if (s.empty())
        return false;
    const wchar_t* p = s.c_str();
    bool negative = *p == L'-';
    if (negative)
        ++p;
    int base = 10;
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        base = 16;
        p += 2;
    }
    if (*p == 0)
        return false;
    unsigned long long v = 0;
    for (; *p; ++p) {
        int d;
        if (*p >= L'0' && *p <= L'9')
            d = *p - L'0';
        else if (base == 16 && *p >= L'a' && *p <= L'f')
            d = *p - L'a' + 10;
        else if (base == 16 && *p >= L'A' && *p <= L'F')
            d = *p - L'A' + 10;
        else
            return false;
        if (v > (0xFFFFFFFFFFFFull - d) / base)
            return false;  // far beyond any handle or id
        v = v * base + d;
    }
    *out = negative ? -(long long)v : (long long)v;
    return true;
}
