/*
 * Converts text between code page 1252 and UTF-8, and upper-cases code page 1252 bytes. Both
 * conversions share kHigh, which gives the code point of each byte from 0x80 to 0x9F; every other
 * byte's code point equals its value. Going to code page 1252 decodes sequences of one to three
 * bytes and maps each code point back through ByteFor, and any character it can't map fails the
 * whole call. The other direction never fails but stops early when out is too small.
 */
#include "port/cp1252.h"

#include <cstdint>
#include <cstring>

// Code page 1252 bytes 0x80-0x9F; the rest of the upper half equals Latin-1.
static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reverse lookup: a linear search of the 32 table entries finds the byte whose code point is u, or
// gives -1 when code page 1252 has no byte for u.
static int ByteFor(uint32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return (int)u;
    for (int i = 0; i < 32; i++)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

int Cp1252FromUtf8(const char* utf8, char* out, size_t size, int flags)
{
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)utf8; *p;) {
        uint32_t u;
        int more;
        if (*p < 0x80) {
            u = *p;
            more = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            u = *p & 0x1F;
            more = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            u = *p & 0x0F;
            more = 2;
        } else {
            return 0;
        }
        p++;
        for (int i = 0; i < more; i++, p++) {
            // A NUL in the middle of a sequence also fails this test, so p never runs past the
            // string's end.
            if ((*p & 0xC0) != 0x80)
                return 0;
            u = u << 6 | (*p & 0x3F);
        }
        int b = ByteFor(u);
        // The + 1 keeps a byte free for the NUL. On failure out holds the bytes written so far,
        // without a terminator.
        if (b < 0 || n + 1 >= size)
            return 0;
        if ((flags & CP1252_SLASHES) && b == '/')
            b = '\\';
        out[n++] = (char)b;
    }
    // Only an empty input with size 0 reaches this check, because any character would already have
    // failed the n + 1 test.
    if (size == 0)
        return 0;
    out[n] = '\0';
    return 1;
}

char* Utf8FromCp1252(const char* text, char* out, size_t size, int flags)
{
    size_t n = 0;
    if (size == 0)
        return out;
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        char enc[3];
        size_t len = 0;
        unsigned c = *p;
        if ((flags & CP1252_SLASHES) && c == '\\')
            c = '/';
        if (c < 0x80) {
            enc[len++] = (char)c;
        } else {
            unsigned u = c < 0xA0 ? kHigh[c - 0x80] : c;
            // Example: 0xE9 keeps its value, which is below 0x800, so it becomes 0xC3 0xA9. Table
            // values of 0x800 or above take three bytes.
            if (u < 0x800) {
                enc[len++] = (char)(0xC0 | (u >> 6));
                enc[len++] = (char)(0x80 | (u & 0x3F));
            } else {
                enc[len++] = (char)(0xE0 | (u >> 12));
                enc[len++] = (char)(0x80 | ((u >> 6) & 0x3F));
                enc[len++] = (char)(0x80 | (u & 0x3F));
            }
        }
        // A character is dropped whole when it leaves no room for the NUL, so the output is never
        // cut inside a sequence.
        if (n + len >= size)
            break;
        memcpy(out + n, enc, len);
        n += len;
    }
    out[n] = '\0';
    return out;
}

unsigned char Cp1252Upper(unsigned char c)
{
    constexpr unsigned char LOWER_FIRST = 0xE0, LOWER_LAST = 0xFE, DIVISION = 0xF7;
    // These letters sit 0x20 above their capitals, as in ASCII: 0xE9 becomes 0xC9.
    if ((c >= 'a' && c <= 'z') || (c >= LOWER_FIRST && c <= LOWER_LAST && c != DIVISION))
        return (unsigned char)(c - ('a' - 'A'));
    switch (c) {
    case 0x9A: return 0x8A;  // s with caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z with caron
    case 0xFF: return 0x9F;  // y with diaeresis
    }
    return c;
}
