/*
 * Every write to standard output goes through ToolPrint, ToolWrite or ToolFlush, which keep the
 * errno of the first failure. ToolFinish turns that failure into an error and exit code at the
 * end. Errors and notices go to standard error with the tool's name first and the name shown
 * escaped. Summary lines are built from the number helpers.
 */
#include "tools/common/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"

const char TOOL_VERSION[] = "1.1.0";

ToolContext g_tool;

namespace {
int s_stdoutErrno = 0;  // the first failed write to standard output

void NoteStdout(bool ok)
{
    // errno is cleared before each write so an older value is not blamed; a failure that left it
    // zero is recorded as EIO.
    if (!ok && !s_stdoutErrno)
        s_stdoutErrno = errno ? errno : EIO;
}
}  // namespace

void ToolPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    errno = 0;
    NoteStdout(std::vprintf(format, args) >= 0);
    va_end(args);
}

void ToolWrite(const std::string& text)
{
    errno = 0;
    NoteStdout(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void ToolFlush()
{
    errno = 0;
    NoteStdout(std::fflush(stdout) == 0);
}

int ToolFinish(int exitCode)
{
    errno = 0;
    // The flush and the stream's error indicator together catch a failure left on stdout by an
    // earlier write.
    NoteStdout(std::fflush(stdout) == 0 && !std::ferror(stdout));
    if (!s_stdoutErrno)
        return exitCode;
    ToolError("standard output", "cannot write", Cause(s_stdoutErrno));
    // A code of a command's own beyond the shared three (setuppack install's 3, a restart
    // needed) says what happened to the machine, which the lost output does not change.
    return exitCode > TOOL_FAILED ? exitCode : TOOL_FAILED;
}

std::string LowerFirst(std::string text)
{
    // Only a capital followed by a non-capital is lowered: "No such file" becomes "no such file",
    // "ARCHIVE damaged" stays, and a one-letter text is left as is.
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = (char)(text[0] - 'A' + 'a');
    return text;
}

std::string Cause(int err)
{
    // The tools' own number is answered here rather than passed to strerror.
    return err == TOOL_ERROR_NOT_REGULAR ? "not a regular file" : LowerFirst(std::strerror(err));
}

std::string MemberWhat(const std::string& member)
{
    return g_tool.input.empty() ? member : g_tool.input + ": " + member;
}

static void Message(const std::string& shown, const std::string& happened, const std::string& cause)
{
    // With name "dcl", shown "a.txt", happened "cannot write" and no cause, the line is "dcl:
    // a.txt: cannot write".
    std::string line = std::string(g_tool.name) + ": " + shown + ": " + happened;
    if (!cause.empty())
        line += ": " + cause;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ToolError(const std::string& what, const std::string& happened, const std::string& cause)
{
    Message(ShowName(what), happened, cause);
}

void ToolWindowsError(const std::string& what, const std::string& happened,
                      const std::string& cause)
{
    Message(ShowWindowsName(what), happened, cause);
}

void ToolNotice(const std::string& what, const std::string& happened, const std::string& cause)
{
    // Notices are dropped at TOOL_QUIET, while errors are always written.
    if (g_tool.verbosity > TOOL_QUIET)
        Message(ShowName(what), happened, cause);
}

void ToolSummary(const std::string& line)
{
    if (g_tool.verbosity > TOOL_QUIET && !g_tool.json)
        ToolWrite(line + "\n");
}

void ToolVerboseLine(const std::string& line)
{
    if (g_tool.verbosity >= TOOL_VERBOSE && !g_tool.json)
        ToolWrite(line + "\n");
}

std::string ExtractedLine(int extracted, int chosen, const std::string& where, uint64_t bytes)
{
    return "Extracted " + Thousands((uint64_t)extracted) + " of " +
           Counted((uint64_t)chosen, "member", "members") + " to " + ShowName(where) + " (" +
           Thousands(bytes) + " bytes)";
}

std::string TestedLine(int tested, int failed)
{
    return "Tested " + Counted((uint64_t)tested, "member", "members") + ": " +
           (failed ? Thousands((uint64_t)failed) + " failed" : std::string("all good"));
}

std::string ListedLine(int listed, uint64_t bytes)
{
    return "Listed " + Counted((uint64_t)listed, "member", "members") + " (" + Thousands(bytes) +
           " bytes)";
}
