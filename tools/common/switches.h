// The command line of the three tools: the switches every tool takes (--version,
// -q/--quiet, --verbose, --json), the parse, and the switches that both extractors share,
// spelled and explained once: -d/--directory (also --dir), -p/--stdout, --keep-both and
// the overwrite policy (-o/--overwrite, -n/--no-overwrite).
#pragma once

#include <string>

#include "tools/common/safe_output.h"

namespace CLI {
class App;
}

// Names the tool, installs the clean-up of its temporary files on SIGINT, SIGTERM,
// SIGHUP and SIGXFSZ, and lets the port take host paths as they are.
void ToolStart(const char* name);
// --version, -q/--quiet and --verbose on the tool's command line (also after a command).
void ToolAddSwitches(CLI::App* app);
// --json on a command; its first line, the schema's, is written once the line is parsed.
void ToolAddJson(CLI::App* command);
// Parses the command line; false with *exitCode set when the run ends here (help,
// version or a usage error, said as "TOOL: what is wrong", an unknown command by name).
bool ToolParse(CLI::App* app, int argc, char** argv, int* exitCode);

// The overwrite policy as parsed: -o/--overwrite, and where the command has it,
// -n/--no-overwrite.
struct OverwriteSwitches {
    bool always = false, never = false;
};
// -o with its help text (what it replaces), and -n unless withNever is false.
void AddOverwriteSwitches(CLI::App* command, OverwriteSwitches* s, const char* alwaysHelp,
                          bool withNever);
// -o: read-only files too; -n: never; neither: an existing writable file is replaced.
OverwritePolicy PolicyOf(const OverwriteSwitches& s);

struct ExtractSwitches : OverwriteSwitches {
    std::string dir = ".";
    bool toStdout = false;
    bool keepBoth = false;
};

// After ToolAddJson when the command takes --json, which -p then excludes.
void AddExtractSwitches(CLI::App* extract, ExtractSwitches* s);
