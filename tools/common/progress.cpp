/*
 * Draws a progress line on standard error with carriage returns. ProgressStart decides once
 * whether it is shown, and updates redraw only when the whole percentage changes. ProgressClear
 * blanks the line before other output.
 */
#include "tools/common/progress.h"

#include "tools/common/messages.h"
#include "tools/common/name_escape.h"

#include <cstdio>
#include <unistd.h>

void ProgressStart(ProgressBar* bar, const std::string& label, uint64_t total)
{
    bar->shown = isatty(2) && g_tool.verbosity > TOOL_QUIET;
    bar->total = total;
    bar->done = 0;
    ProgressLabel(bar, label);
}

namespace {
constexpr size_t LABEL_CHARS = 24;
}

void ProgressLabel(ProgressBar* bar, const std::string& label)
{
    bar->label = ShowName(label);
    // A label longer than 24 characters keeps its last 21 behind "...", fitting the 24-wide field
    // drawn.
    if (bar->label.size() > LABEL_CHARS)
        bar->label = "..." + bar->label.substr(bar->label.size() - (LABEL_CHARS - 3));
    bar->drawn = -1;
    ProgressUpdate(bar, bar->done);
}

void ProgressUpdate(ProgressBar* bar, uint64_t done)
{
    bar->done = done;
    if (!bar->shown)
        return;
    // A zero total shows as 100%; 512 of 2048 bytes gives 25%, which is 7 of 30 marks.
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
