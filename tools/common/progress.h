// A progress bar on standard error, drawn only on a terminal and never when quiet.
#pragma once

#include <cstdint>
#include <string>

struct ProgressBar {
    bool shown = false;
    uint64_t total = 0, done = 0;
    int drawn = -1;  // last percentage drawn
    std::string label;
};

void ProgressStart(ProgressBar* bar, const std::string& label, uint64_t total);
void ProgressUpdate(ProgressBar* bar, uint64_t done);
// A new label (the member at work), drawn at once; a long one shows its end.
void ProgressLabel(ProgressBar* bar, const std::string& label);
void ProgressClear(ProgressBar* bar);  // clears the bar's line before other output
void ProgressEnd(ProgressBar* bar);    // clears it for good
