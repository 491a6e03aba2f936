// Small things the host tools (dcl, setuppack) share: a progress bar that shows only on a
// terminal, and host paths handed to the file port.
#pragma once

#include <cstdint>
#include <string>

// Exit codes of the host tools.
enum { TOOL_OK = 0, TOOL_USAGE = 1, TOOL_FAILED = 2 };

struct ProgressBar {
    bool shown = false;
    uint64_t total = 0;
    int drawn = -1;  // last percentage drawn
    std::string label;
};

void ProgressStart(ProgressBar* bar, const std::string& label, uint64_t total);
void ProgressUpdate(ProgressBar* bar, uint64_t done);
void ProgressClear(ProgressBar* bar);  // clears the bar's line before other output
void ProgressEnd(ProgressBar* bar);    // clears it for good

// The file port takes Windows paths in code page 1252; host paths are UTF-8. Characters
// that code page 1252 has are converted; others make the result empty (no such file).
std::string PortPathFromHost(const std::string& hostPath);
