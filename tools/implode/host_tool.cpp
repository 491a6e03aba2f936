/*
 * Draws a one-line progress bar on standard error only when standard error is a terminal, and
 * turns UTF-8 host paths into code page 1252 paths for the file port. ProgressStart checks the
 * terminal and draws 0%. ProgressUpdate redraws only when the whole percentage changes.
 * ProgressClear blanks the line before other output, and ProgressEnd also stops any further
 * drawing.
 */
#include "host_tool.h"

#include "cp1252.h"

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
    // A total of 0 (size unknown) draws 100%, and 150 done of 100 is held at 100.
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
    // A backslash in a Linux name would be read back as a separator.
    if (hostPath.find('\\') != std::string::npos)
        return "";
    std::string out(hostPath.size() + 1, '\0');
    if (!Cp1252FromUtf8(hostPath.c_str(), out.data(), out.size(), CP1252_SLASHES))
        return "";
    // The conversion writes a terminated string, so cutting at the first NUL drops the unused
    // space.
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}
