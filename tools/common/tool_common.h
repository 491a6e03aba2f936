// The wording, exit codes and switches that setuppack, dcl and mvarc share.
//
// Messages go to standard error as "TOOL: WHAT: what happened: cause", WHAT being a file
// or member name shown escaped; summaries go to standard output, worded the same in every
// tool ("Extracted 28 of 28 members to DIR (1,234,567 bytes)").
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace CLI {
class App;
}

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
};
extern ToolContext g_tool;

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

// Standard output. Every line goes through ToolPrint; ToolFinish flushes it and turns a
// write that failed ("standard output: cannot write: no space left on device") into
// TOOL_FAILED. Each tool's main returns through ToolFinish.
void ToolPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ToolWrite(const std::string& text);
int ToolFinish(int exitCode);

// Length of the UTF-8 sequence at p (1 to 4), or 0 when the bytes are not one.
size_t Utf8SequenceLength(const unsigned char* p, size_t left);
// A name as it can be shown: control characters, DEL, C1 controls, bytes that are not
// UTF-8 and the backslash escaped as `ls -b` does (\n, \t, \033, \\).
std::string ShowName(const std::string& name);
// 1234567 as "1,234,567".
std::string Thousands(uint64_t n);
// The system's text for an error number, starting in lower case ("no space left on device").
std::string Cause(int err);

// "TOOL: WHAT: happened[: cause]" on standard error; WHAT is shown escaped.
void ToolError(const std::string& what, const std::string& happened, const std::string& cause = "");
// The same, only when not quiet (notices such as a skipped member).
void ToolNotice(const std::string& what, const std::string& happened,
                const std::string& cause = "");
// A line on standard output unless quiet (summaries), or only with --verbose (per member);
// neither with --json.
void ToolSummary(const std::string& line);
void ToolVerboseLine(const std::string& line);

// "1 member", "2 members".
std::string Counted(uint64_t n, const char* one, const char* many);
// The summary lines.
std::string ExtractedLine(int extracted, int chosen, const std::string& where, uint64_t bytes);
std::string TestedLine(int tested, int failed);
std::string ListedLine(int listed, uint64_t bytes);

// Member selection by names or wildcard patterns (* and ?), compared without regard to
// case as Windows does, in code page 1252 (the stored names' character set). '*' also
// matches the folder separator, so "*.txt" finds text files in every folder.
struct MemberSelection {
    std::vector<std::string> shown;     // as given
    std::vector<std::string> patterns;  // in code page 1252, '/' as '\'; empty: cannot match
    std::vector<bool> used;
};
MemberSelection SelectionFrom(const std::vector<std::string>& args);
// Whether any of the stored names (code page 1252) is selected; no patterns select all.
bool Selects(MemberSelection* s, const std::vector<std::string>& storedNames);
// Reports every pattern that selected nothing ("no such member"); their count.
int ReportUnmatched(const MemberSelection& s);
bool WildcardMatch(const char* pattern, const char* name);

// Output names taken so far in one extraction. A name taken earlier is refused
// ("an earlier member has the same name") or, with keepBoth, numbered before its
// extension ("a.txt" as "a~2.txt", a notice saying so). False after the refusal.
struct NamesTaken {
    bool keepBoth = false;
    std::set<std::string> names;  // folder and name
};
bool TakeName(NamesTaken* taken, const std::string& folder, const std::string& name,
              std::string* chosen);
