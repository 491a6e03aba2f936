// The switches that both extractors share, spelled and explained once: -d/--directory (also
// --dir), -p/--stdout, --keep-both and the overwrite policy (-o/--overwrite,
// -n/--no-overwrite).
#pragma once

#include <string>

#include "safe_output.h"

namespace CLI {
class App;
}

struct ExtractSwitches {
    std::string dir = ".";
    bool toStdout = false;
    bool keepBoth = false;
    bool always = false, never = false;  // as parsed
};

// After ToolAddJson when the command takes --json, which -p then excludes.
void AddExtractSwitches(CLI::App* extract, ExtractSwitches* s);
// -o: read-only files too; -n: never; neither: an existing writable file is replaced.
OverwritePolicy PolicyOf(const ExtractSwitches& s);
