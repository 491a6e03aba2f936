/*
 * Holds the state and helpers every tool shares: the global context g_tool, and writes to standard
 * output whose first failure is remembered until ToolFinish. It also writes the error and notice
 * lines on standard error, escapes names for display and parses the common command line. Summary
 * lines, name clashes among extracted members, and matching of member names against wildcard
 * arguments are handled here too. Names in messages pass through ShowName, so control bytes and
 * invalid UTF-8 never reach the terminal raw. Selection runs in three steps: SelectionFrom
 * converts the arguments once, Selects marks the patterns that matched and ReportUnmatched names
 * the rest.
 */
#include "tools/common/tool_common.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "port/cp1252.h"
#include "port/file_port.h"
#include "tools/common/json_lines.h"
#include "tools/common/safe_output.h"

const char TOOL_VERSION[] = "1.1.0";

ToolContext g_tool;

namespace {
int s_stdoutErrno = 0;  // the first failed write to standard output

// Only the first failure is kept, so the final error names its original cause; a failure with
// errno still zero counts as EIO.
void NoteStdout(bool ok)
{
    if (!ok && !s_stdoutErrno)
        s_stdoutErrno = errno ? errno : EIO;
}
}  // namespace

void ToolPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // errno is cleared first, so a stale value is not taken as the cause of this write's failure.
    errno = 0;
    NoteStdout(std::vprintf(format, args) >= 0);
    va_end(args);
}

void ToolWrite(const std::string& text)
{
    errno = 0;
    NoteStdout(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

int ToolFinish(int exitCode)
{
    errno = 0;
    // Buffered output may fail only at the flush, and ferror catches an earlier failure that the
    // return values missed.
    NoteStdout(std::fflush(stdout) == 0 && !std::ferror(stdout));
    if (!s_stdoutErrno)
        return exitCode;
    // Any write failure during the run turns an otherwise successful exit into TOOL_FAILED, with
    // one error line.
    ToolError("standard output", "cannot write", Cause(s_stdoutErrno));
    return TOOL_FAILED;
}

void ToolStart(const char* name)
{
    g_tool.name = name;
    PortUseHostPaths(1);
    OutputCleanupInstall();
}

void ToolAddSwitches(CLI::App* app)
{
    app->set_version_flag("--version", std::string(g_tool.name) + " " + TOOL_VERSION);
    app->add_flag("-q,--quiet", g_tool.quietFlag, "print errors only, no summary");
    app->add_flag("--verbose", g_tool.verboseFlag, "also name every member");
    app->fallthrough();
}

void ToolAddJson(CLI::App* command)
{
    command->add_flag("--json", g_tool.json,
                      "Print JSON lines (a schema line, a record per member, one per input) "
                      "instead of text");
}

// A sentence's first letter in lower case, unless it starts a word in capitals ("ARCHIVE").
static std::string LowerFirst(std::string text)
{
    // "Too many arguments" becomes "too many arguments", while "ARCHIVE" and any one-character
    // text stay as they are.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = (char)(text[0] - 'A' + 'a');
    return text;
}

// The first word that is not an option, when it names no command.
static bool UnknownCommand(CLI::App* app, int argc, char** argv)
{
    std::vector<CLI::App*> commands = app->get_subcommands([](CLI::App*) { return true; });
    if (commands.empty())
        return false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--")
            return false;
        if (word.empty() || word[0] == '-')
            continue;
        std::string names;
        for (CLI::App* c : commands) {
            if (c->get_name() == word)
                return false;
            names += (names.empty() ? "" : ", ") + c->get_name();
        }
        ToolError(word, "unknown command (" + names + ")", "");
        std::fprintf(stderr, "Run %s --help for the commands and their options.\n", g_tool.name);
        return true;
    }
    return false;
}

bool ToolParse(CLI::App* app, int argc, char** argv, int* exitCode)
{
    if (UnknownCommand(app, argc, argv)) {
        *exitCode = TOOL_USAGE;
        return false;
    }
    try {
        app->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help or --version, on standard output
            // CLI11 prints help or the version itself here, and ToolFinish still flushes and
            // checks standard output.
            app->exit(e);
            *exitCode = ToolFinish(TOOL_OK);
            return false;
        }
        std::string what = LowerFirst(e.what());
        std::fprintf(stderr, "%s: %s\nRun %s --help for the commands and their options.\n",
                     g_tool.name, what.c_str(), g_tool.name);
        *exitCode = TOOL_USAGE;
        return false;
    }
    g_tool.verbosity = g_tool.quietFlag     ? TOOL_QUIET
                       : g_tool.verboseFlag ? TOOL_VERBOSE
                                            : TOOL_NORMAL;
    if (g_tool.json)
        JsonSchemaLine();
    return true;
}

// The lead byte gives the length, so 0xE2 (1110xxxx) means 3. The result is 0 for a stray
// continuation byte, a sequence cut off by `left`, the lead bytes 0xC0, 0xC1 and those above 0xF4,
// or a following byte that is not 10xxxxxx.
size_t Utf8SequenceLength(const unsigned char* p, size_t left)
{
    unsigned c = p[0];
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0 || n > left || c == 0xC0 || c == 0xC1 || c > 0xF4)
        return 0;
    for (size_t i = 1; i < n; i++)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

std::string ShowName(const std::string& name)
{
    static const char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t left = name.size();
    while (left > 0) {
        size_t n = Utf8SequenceLength(p, left);
        // C1 controls are valid UTF-8 but still controls, so they are escaped like invalid bytes.
        bool c1 = n == 2 && p[0] == 0xC2 && p[1] < 0xA0;  // U+0080 to U+009F
        if (n == 1 && p[0] >= 0x20 && p[0] != 0x7F && p[0] != '\\') {
            out += (char)p[0];
        } else if (n == 1 && p[0] == '\\') {
            out += "\\\\";
        } else if (n == 1 && p[0] >= 7 && p[0] <= 13) {
            out += '\\';
            out += kLetters[p[0] - 7];
        } else if (n > 1 && !c1) {
            out.append(reinterpret_cast<const char*>(p), n);
        } else {
            // An invalid byte consumes exactly one byte, so the loop always advances. Each byte
            // becomes a three-digit octal escape: 0x1B gives \033 and byte 0 gives \000.
            if (n == 0)
                n = 1;
            for (size_t i = 0; i < n; i++) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", p[i]);
                out += octal;
            }
        }
        p += n;
        left -= n;
    }
    return out;
}

std::string Thousands(uint64_t n)
{
    std::string digits = std::to_string(n), out;
    // 1234567 becomes "1,234,567", with a comma before the digits that leave 6 and then 3 digits
    // after them.
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// strerror's text with its first letter lowered, so it reads as the tail of a message line.
std::string Cause(int err) { return LowerFirst(std::strerror(err)); }

static void Message(const std::string& what, const std::string& happened, const std::string& cause)
{
    // Each line reads TOOL: what: happened, with ": cause" added when a cause is given. Only the
    // subject passes through ShowName.
    std::string line = std::string(g_tool.name) + ": " + ShowName(what) + ": " + happened;
    if (!cause.empty())
        line += ": " + cause;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ToolError(const std::string& what, const std::string& happened, const std::string& cause)
{
    Message(what, happened, cause);
}

void ToolNotice(const std::string& what, const std::string& happened, const std::string& cause)
{
    // Notices are dropped under -q; errors never are.
    if (g_tool.verbosity > TOOL_QUIET)
        Message(what, happened, cause);
}

void ToolSummary(const std::string& line)
{
    // Summaries stay out of JSON output, so standard output holds only records.
    if (g_tool.verbosity > TOOL_QUIET && !g_tool.json)
        ToolWrite(line + "\n");
}

void ToolVerboseLine(const std::string& line)
{
    if (g_tool.verbosity >= TOOL_VERBOSE && !g_tool.json)
        ToolWrite(line + "\n");
}

std::string Counted(uint64_t n, const char* one, const char* many)
{
    // 1 gives "1 member" and 1000 gives "1,000 members".
    return Thousands(n) + " " + (n == 1 ? one : many);
}

std::string ExtractedLine(int extracted, int chosen, const std::string& where, uint64_t bytes)
{
    return "Extracted " + std::to_string(extracted) + " of " +
           Counted((uint64_t)chosen, "member", "members") + " to " + ShowName(where) + " (" +
           Thousands(bytes) + " bytes)";
}

std::string TestedLine(int tested, int failed)
{
    return "Tested " + Counted((uint64_t)tested, "member", "members") + ": " +
           (failed ? std::to_string(failed) + " failed" : std::string("all good"));
}

std::string ListedLine(int listed, uint64_t bytes)
{
    return "Listed " + Counted((uint64_t)listed, "member", "members") + " (" + Thousands(bytes) +
           " bytes)";
}

// "a.txt" as "a~2.txt", the number before the extension.
static std::string NumberedName(const std::string& name, int n)
{
    // The last dot is used, so "a.tar.gz" becomes "a.tar~2.gz". A leading dot is not an extension,
    // so ".profile" becomes ".profile~2".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    return name.substr(0, dot) + "~" + std::to_string(n) + name.substr(dot);
}

bool TakeName(NamesTaken* taken, const std::string& folder, const std::string& name,
              std::string* chosen)
{
    *chosen = name;
    // Keys are the folder joined with the name, so equal names in different folders never clash.
    // Candidates ~2, ~3 and on are tried until one is free.
    for (int n = 2; taken->names.count(folder + *chosen); n++) {
        // Without --keep-both, the first clash fails the member.
        if (!taken->keepBoth) {
            ToolError(folder + name, "not extracted",
                      "an earlier member has the same name (--keep-both keeps both)");
            return false;
        }
        *chosen = NumberedName(name, n);
    }
    if (*chosen != name)
        ToolNotice(folder + name, "extracted as " + ShowName(folder + *chosen),
                   "an earlier member has the same name");
    // The numbered name is recorded too, so a later member really named a~2.txt is itself
    // numbered, to a~2~2.txt.
    taken->names.insert(folder + *chosen);
    return true;
}

// Case folding of code page 1252 as Windows compares names: ASCII, the Latin-1 letters
// and the four pairs in 0x80 to 0x9F.
static unsigned char Fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return (unsigned char)(c + 0x20);
    // 0xD7, the multiplication sign, has no lower-case partner, so it is left out.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return (unsigned char)(c + 0x20);
    switch (c) {
    case 0x8A: return 0x9A;  // S with caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z with caron
    case 0x9F: return 0xFF;  // Y with diaeresis
    }
    return c;
}

// '*' matches any run of bytes, even an empty one, and '?' matches one byte; other bytes compare
// case-folded. On a mismatch after a '*', the star swallows one more name byte and matching
// resumes. "*.txt" against "a.b.txt" first fails at 'b', then retries from later bytes until
// ".txt" meets the tail.
bool WildcardMatch(const char* pattern, const char* name)
{
    // Iterative matching with one backtrack point: the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = ++pattern;
            resume = name;
        } else if (*pattern == '?' ||
                   (*pattern && Fold((unsigned char)*pattern) == Fold((unsigned char)*name))) {
            pattern++;
            name++;
        } else if (star) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

MemberSelection SelectionFrom(const std::vector<std::string>& args)
{
    MemberSelection s;
    for (const std::string& a : args) {
        // One byte more than the UTF-8 length is enough, since each character takes one byte in
        // code page 1252 and at least one in UTF-8.
        std::string stored(a.size() + 1, '\0');
        if (!Cp1252FromUtf8(a.c_str(), stored.data(), stored.size(), CP1252_SLASHES))
            stored.clear();
        stored.resize(std::strlen(stored.c_str()));
        // A leading backslash is dropped here and from the stored names in Selects, so both
        // compare from the archive root.
        if (!stored.empty() && stored[0] == '\\')
            stored.erase(0, 1);
        s.shown.push_back(a);
        s.patterns.push_back(stored);
    }
    s.used.assign(args.size(), false);
    return s;
}

bool Selects(MemberSelection* s, const std::vector<std::string>& storedNames)
{
    // With no patterns, every member is selected.
    if (s->patterns.empty())
        return true;
    bool any = false;
    // Every pattern is tried against every name without stopping at the first hit, so each pattern
    // that matches anything is marked used.
    for (size_t i = 0; i < s->patterns.size(); i++) {
        if (s->patterns[i].empty())
            continue;
        for (const std::string& name : storedNames) {
            const char* n = name.c_str();
            if (*n == '\\')
                n++;
            if (WildcardMatch(s->patterns[i].c_str(), n)) {
                s->used[i] = true;
                any = true;
            }
        }
    }
    return any;
}

int ReportUnmatched(const MemberSelection& s)
{
    int count = 0;
    for (size_t i = 0; i < s.patterns.size(); i++)
        if (!s.used[i]) {
            ToolError(s.shown[i], "no such member");
            count++;
        }
    return count;
}
