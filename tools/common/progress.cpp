#include "progress.h"

#include "tool_common.h"

#include <cstdio>
#include <unistd.h>

void ProgressStart(ProgressBar* bar, const std::string& label, uint64_t total)
{
    bar->shown = isatty(2) && g_tool.verbosity > TOOL_QUIET;
    bar->total = total;
    bar->drawn = -1;
    bar->label = ShowName(label);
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
