/*
 * Converts between host UTF-8 text and code page 1252 through two shared helpers. The path
 * functions pass CP1252_SLASHES so separators are swapped too, while the text functions pass 0 and
 * keep them.
 */
#include "tools/mvarc/host_paths.h"

#include "port/cp1252.h"

static bool ToWindows(const std::string& native, std::string* windows, int flags)
{
    // Each character becomes one code page 1252 byte, so the UTF-8 size plus a terminator is
    // always room enough.
    windows->assign(native.size() + 1, '\0');
    if (!Cp1252FromUtf8(native.c_str(), windows->data(), windows->size(), flags))
        return false;
    // Trims the buffer back to where the converted text ends.
    windows->resize(std::char_traits<char>::length(windows->c_str()));
    return true;
}

static std::string FromWindows(const std::string& windows, int flags)
{
    // A code page 1252 byte takes at most three UTF-8 bytes, plus one for the terminator.
    std::string out(windows.size() * 3 + 1, '\0');
    Utf8FromCp1252(windows.c_str(), out.data(), out.size(), flags);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

bool NativeToWindows(const std::string& native, std::string* windows)
{
    return ToWindows(native, windows, CP1252_SLASHES);
}

std::string WindowsToNative(const std::string& windows)
{
    return FromWindows(windows, CP1252_SLASHES);
}

bool TextToWindows(const std::string& text, std::string* windows)
{
    return ToWindows(text, windows, 0);
}

std::string WindowsToText(const std::string& windows) { return FromWindows(windows, 0); }
