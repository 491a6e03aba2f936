// The wording and exit codes that setuppack, dcl and mvarc share.
//
// Messages go to standard error as "TOOL: WHAT: what happened: cause", WHAT being a file
// or member name shown escaped; summaries go to standard output, worded the same in every
// tool ("Extracted 28 of 28 members to DIR (1,234,567 bytes)").
#pragma once

#include <cstdint>
#include <string>

// Exit codes, the same in every tool.
enum ToolExit {
    TOOL_OK = 0,      // everything asked for was done
    TOOL_USAGE = 1,   // bad command line, or a named member that does not exist
    TOOL_FAILED = 2,  // a data or input/output error
};

extern const char TOOL_VERSION[];

enum ToolVerbosity {
    TOOL_QUIET = 0,
    TOOL_NORMAL = 1,
    TOOL_VERBOSE = 2
};

struct ToolContext {
    const char* name = "tool";
    int verbosity = TOOL_NORMAL;
    bool quietFlag = false, verboseFlag = false;  // as parsed
    bool json = false;  // --json: only JSON lines on standard output (json_lines.h)
    // The input being read while a run reads several (a quoted wildcard, --recursive), which
    // a member's messages name first; empty otherwise.
    std::string input;
};
extern ToolContext g_tool;

// Standard output. Every line goes through ToolPrint; ToolFinish flushes it and turns a
// write that failed ("standard output: cannot write: no space left on device") into
// TOOL_FAILED, unless the code is a command's own above it. Each tool's main returns through ToolFinish.
void ToolPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ToolWrite(const std::string& text);
// What was written so far, out now (a line a running command reports as it goes).
void ToolFlush();
int ToolFinish(int exitCode);

// A sentence's first letter in lower case, unless it starts a word in capitals ("ARCHIVE").
std::string LowerFirst(std::string text);
// An error number of the tools' own, beyond the system's: a named pipe, a device or a
// socket where a file is to be read (tools/common/regular_file.h).
constexpr int TOOL_ERROR_NOT_REGULAR = 0x10000;
// The system's text for an error number, starting in lower case ("no space left on device"),
// or the tools' own ("not a regular file").
std::string Cause(int err);

// A member's name as its messages give it: after its input's while the run reads several
// ("docs.mv: a.txt"), alone otherwise.
std::string MemberWhat(const std::string& member);

// "TOOL: WHAT: happened[: cause]" on standard error; WHAT is shown escaped.
void ToolError(const std::string& what, const std::string& happened, const std::string& cause = "");
// The same for WHAT a Windows path, in UTF-8 (C:\APP\A.DAT), its backslashes kept single.
void ToolWindowsError(const std::string& what, const std::string& happened,
                      const std::string& cause = "");
// The same, only when not quiet (notices such as a skipped member).
void ToolNotice(const std::string& what, const std::string& happened,
                const std::string& cause = "");
// A line on standard output unless quiet (summaries), or only with --verbose (per member);
// neither with --json.
void ToolSummary(const std::string& line);
void ToolVerboseLine(const std::string& line);

// The summary lines.
std::string ExtractedLine(int extracted, int chosen, const std::string& where, uint64_t bytes);
std::string TestedLine(int tested, int failed);
std::string ListedLine(int listed, uint64_t bytes);
