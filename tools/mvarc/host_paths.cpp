#include "host_paths.h"

#include <cstdint>

#include "file_port.h"

// Code page 1252 bytes 0x80-0x9F; the rest of the upper half equals Latin-1.
static const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

static int ToCp1252(uint32_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return (int)u;
    for (int i = 0; i < 32; i++)
        if (kCp1252High[i] == u)
            return 0x80 + i;
    return -1;
}

bool NativeToWindows(const std::string& native, std::string* windows)
{
    windows->clear();
    for (size_t i = 0; i < native.size();) {
        unsigned char c = (unsigned char)native[i];
        uint32_t u;
        size_t len;
        if (c < 0x80) {
            u = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            len = 3;
        } else {
            return false;
        }
        if (i + len > native.size())
            return false;
        for (size_t k = 1; k < len; k++) {
            unsigned char cc = (unsigned char)native[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            u = u << 6 | (cc & 0x3F);
        }
        int b = ToCp1252(u);
        if (b < 0)
            return false;
        *windows += b == '/' ? '\\' : (char)b;
        i += len;
    }
    return true;
}

std::string WindowsToNative(const std::string& windows)
{
    std::string out(windows.size() * 3 + 1, '\0');
    PortNativePath(windows.c_str(), out.data(), out.size());
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}
