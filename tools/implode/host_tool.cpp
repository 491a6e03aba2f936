#include "host_tool.h"

#include <cstdio>
#include <unistd.h>

void ProgressStart(ProgressBar* bar, const std::string& label, uint64_t total)
{
    bar->shown = isatty(2);
    bar->total = total;
    bar->drawn = -1;
    bar->label = label;
    ProgressUpdate(bar, 0);
}

void ProgressUpdate(ProgressBar* bar, uint64_t done)
{
    if (!bar->shown)
        return;
    int percent = bar->total ? (int)(done * 100 / bar->total) : 100;
    if (percent > 100)
        percent = 100;
    if (percent == bar->drawn)
        return;
    bar->drawn = percent;
    constexpr int WIDTH = 30;
    char bars[WIDTH + 1];
    for (int i = 0; i < WIDTH; i++)
        bars[i] = i < percent * WIDTH / 100 ? '#' : '.';
    bars[WIDTH] = '\0';
    std::fprintf(stderr, "\r%-24.24s [%s] %3d%%", bar->label.c_str(), bars, percent);
    std::fflush(stderr);
}

void ProgressClear(ProgressBar* bar)
{
    if (bar->shown)
        std::fprintf(stderr, "\r%70s\r", "");
    bar->drawn = -1;
}

void ProgressEnd(ProgressBar* bar)
{
    ProgressClear(bar);
    bar->shown = false;
}

std::string PortPathFromHost(const std::string& hostPath)
{
    static const uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    const unsigned char* p = (const unsigned char*)hostPath.c_str();
    while (*p) {
        unsigned c = *p, u;
        int more;
        if (c < 0x80) {
            u = c;
            more = 0;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            more = 1;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            more = 2;
        } else {
            return "";
        }
        p++;
        for (int i = 0; i < more; i++, p++) {
            if ((*p & 0xC0) != 0x80)
                return "";
            u = u << 6 | (*p & 0x3F);
        }
        if (u == '\\')
            return "";  // would be read back as a separator
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += (char)u;
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; i++)
            if (high[i] == u)
                found = i;
        if (found < 0)
            return "";
        out += (char)(0x80 + found);
    }
    return out;
}
