/*
 * Checks UTF-8 sequences and renders names for a terminal, copying printable characters and
 * escaping the rest. ShowName and ShowWindowsName differ only in whether a backslash is doubled.
 */
#include "tools/common/name_escape.h"

#include <cstdio>

size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    unsigned c = p[0];
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    // C0 and C1 could only start overlong forms and leads above F4 go past U+10FFFF, so they are
    // refused like a sequence cut short by the end of the text.
    if (n == 0 || n > left || c == 0xC0 || c == 0xC1 || c > 0xF4)
        return 0;
    for (size_t i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

static std::string Shown(const std::string& name, bool backslashKept)
{
    static const char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t left = name.size();
    while (left > 0) {
        size_t n = Utf8SequenceLength(p, left);
        // The two-byte sequences C2 80 to C2 9F are the C1 controls; they fall through to octal,
        // so C2 85 shows as \302\205.
        bool c1 = n == 2 && p[0] == 0xC2 && p[1] < 0xA0;  // U+0080 to U+009F
        if (n == 1 && p[0] >= 0x20 && p[0] != 0x7F && (p[0] != '\\' || backslashKept)) {
            out += (char)p[0];
        } else if (n == 1 && p[0] == '\\') {
            out += "\\\\";
        } else if (n == 1 && p[0] >= 7 && p[0] <= 13) {
            out += '\\';
            out += kLetters[p[0] - 7];
        } else if (n > 1 && !c1) {
            out.append(reinterpret_cast<const char*>(p), n);
        } else {
            if (n == 0)
                n = 1;
            for (size_t i = 0; i < n; i++) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", p[i]);
                out += octal;
            }
        }
        p += n;
        left -= n;
    }
    return out;
}

std::string ShowName(const std::string& name) { return Shown(name, false); }

std::string ShowWindowsName(const std::string& name) { return Shown(name, true); }
