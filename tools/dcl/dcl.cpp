// dcl: implode and explode single files, the codec of packed payload members.
//   dcl implode [--text] [--dict 1024|2048|4096] IN OUT
//   dcl explode IN OUT
//   --json on either: a record for the member and one for the input, as the other tools.
// IN or OUT may be "-" for standard input or output. OUT is written safely (a temporary
// file renamed over it when complete); a device or pipe is written in place.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "codec/explode.h"
#include "codec/implode.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/common/progress.h"
#include "tools/common/safe_output.h"
#include "tools/common/switches.h"

namespace {

// Given as IN or OUT, this names standard input (descriptor 0) or standard output (descriptor 1)
// instead of a file.
constexpr char STANDARD_STREAM[] = "-";

// State of one run, shared by ReadIn and WriteOut through the codec's context pointer: the input
// descriptor, the output, the byte counts used by the summary and --json, and the first error each
// side met, which Code reports once the codec returns.
struct DclRun {
    int in = -1;
    SafeOutput out;
    uint64_t read = 0, written = 0;
    int readErrno = 0;
    bool writeFailed = false;
    OutputProblem writeProblem;
    ProgressBar bar;
    uint8_t head[2] = {};  // the stream's first two bytes: literal mode and dictionary
};

// Input callback for the codec: it fills buffer with up to size bytes, looping over short reads so
// that only end of file or an error returns fewer, and a return of 0 tells the codec the input is
// over.
unsigned ReadIn(uint8_t* buffer, unsigned size, void* context)
{
    DclRun* r = static_cast<DclRun*>(context);
    if (r->writeFailed || r->readErrno)
        return 0;  // nothing more can be kept, so stop reading
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(r->in, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            r->readErrno = errno;
        // End of file (0) and an error both leave the loop with what was gathered; the error stays
        // in readErrno, so every later call returns 0.
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    // Bytes are copied into head only while the running total is below 2: with read 0 and got 5,
    // bytes 0 and 1 are kept, and a later call with read 5 copies nothing.
    for (size_t i = 0; i < got && r->read + i < sizeof r->head; i++)
        r->head[r->read + i] = buffer[i];
    r->read += got;
    ProgressUpdate(&r->bar, r->read);
    return (unsigned)got;
}

// Output callback: it returns size when everything was written and 0 after the first failure,
// which is remembered so that every later call also returns 0 without writing.
unsigned WriteOut(const uint8_t* buffer, unsigned size, void* context)
{
    DclRun* r = static_cast<DclRun*>(context);
    if (r->writeFailed)
        return 0;
    if (!OutputWrite(&r->out, buffer, size, &r->writeProblem)) {
        r->writeFailed = true;
        return 0;
    }
    r->written += size;
    return size;
}

// The stable --json code of an explode failure.
const char* ExplodeCode(int result)
{
    switch (result) {
    case EXPLODE_BAD_DICTIONARY:
    case EXPLODE_BAD_MODE: return "format";
    case EXPLODE_ABORTED: return "truncated";
    }
    return "damaged";
}

const char* ExplodeMessage(int result)
{
    switch (result) {
    case EXPLODE_BAD_DICTIONARY: return "not an implode stream (bad dictionary size)";
    case EXPLODE_BAD_MODE: return "not an implode stream (bad literal mode)";
    case EXPLODE_BAD_DATA: return "invalid compressed data";
    case EXPLODE_ABORTED: return "stream ends early (truncated)";
    }
    return "failed";
}

struct DclJob {
    bool implode = false;
    bool text = false;
    unsigned dict = 4096;
    std::string inPath, outPath;
};

// A failure said on standard error, as the run's outcome.
MemberOutcome Refused(const std::string& what, const char* code, const std::string& happened,
                      const std::string& cause)
{
    ToolError(what, happened, cause);
    return Failed(code, happened + (cause.empty() ? "" : ": " + cause));
}

// Opens IN and OUT, then implodes or explodes the one into the other.
MemberOutcome Code(const DclJob& job, DclRun* r, struct stat* inStat)
{
    bool inStd = job.inPath == STANDARD_STREAM, outStd = job.outPath == STANDARD_STREAM;
    r->in = inStd ? 0 : open(job.inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (r->in < 0)
        return Refused(job.inPath, "read", "cannot open", Cause(errno));
    fstat(r->in, inStat);
    OutputRules rules;
    // Devices are accepted as OUT, and a regular input's device and inode are passed on in
    // rules.inputs, so the output rules know which file is being read.
    rules.allowDevice = true;
    if (S_ISREG(inStat->st_mode))
        rules.inputs.push_back(FileId{inStat->st_dev, inStat->st_ino});
    OutputProblem problem;
    struct stat outStat {};
    if (outStd && fstat(1, &outStat) == 0 && S_ISREG(inStat->st_mode) &&
        outStat.st_dev == inStat->st_dev && outStat.st_ino == inStat->st_ino)
        // "dcl implode f - >> f" would read its own output back without end.
        return Refused("standard output", "same-file", "cannot write", "it is the file being read");
    if (outStd) {
        r->out.fd = 1;
        r->out.direct = true;
    } else if (OutputBeginPath(&r->out, job.outPath, rules, &problem) != OUTPUT_READY) {
        return ReportOutput(job.outPath, OUTPUT_FAILED, problem);
    }
    // A pipe or device has no known size, so the bar is given a total of 0.
    ProgressStart(&r->bar, job.inPath, S_ISREG(inStat->st_mode) ? (uint64_t)inStat->st_size : 0);
    int exploded = EXPLODE_OK;
    bool imploded = true;
    if (job.implode) {
        imploded = Implode(ReadIn, WriteOut, r, job.text ? IMPLODE_TEXT : IMPLODE_BINARY,
                           job.dict) == IMPLODE_OK;
    } else {
        // The work area of EXPLODE_WORK_SIZE bytes is static, so it is not placed on the stack;
        // Code runs once per process.
        static uint8_t work[EXPLODE_WORK_SIZE];
        exploded = Explode(ReadIn, WriteOut, work, r);
    }
    ProgressEnd(&r->bar);
    // The file errors come first: a stop caused by them also shows as a short stream.
    if (r->readErrno)
        return Refused(job.inPath, "read", "cannot read", Cause(r->readErrno));
    if (r->writeFailed)
        return ReportOutput(outStd ? "standard output" : job.outPath, OUTPUT_FAILED,
                            r->writeProblem);
    if (!imploded)
        return Refused(job.inPath, "memory", "cannot implode", "out of memory");
    if (exploded != EXPLODE_OK)
        return Refused(job.inPath, ExplodeCode(exploded), "cannot explode",
                       ExplodeMessage(exploded));
    // This is reached only when reading, writing and coding all succeeded, and only then is OUT
    // replaced.
    if (!outStd && !OutputCommit(&r->out, false, &problem))
        return ReportOutput(job.outPath, OUTPUT_FAILED, problem);
    return MemberOutcome{};
}

// The kind of IN for its --json record.
const char* InputKind(const DclJob& job, const DclRun& r, const MemberOutcome& outcome)
{
    if (r.in < 0)
        return "unreadable";
    if (job.implode)
        return "file";
    // For explode, the kind follows the failure code: a format code means the head is not an
    // implode stream, truncated or damaged data still counts as such a stream, and success gives
    // "stream".
    if (outcome.code == "format")
        return "not-ours";
    return outcome.code == "truncated" || outcome.code == "damaged" ? "damaged" : "stream";
}

// The --json records of a run: the one member (IN written to OUT), then the input.
void Records(const DclJob& job, const DclRun& r, const struct stat& inStat,
             const MemberOutcome& outcome, int exitCode)
{
    std::string kind = InputKind(job, r, outcome);
    if (r.in >= 0) {
        // The buffer is sized by the pattern's text plus its terminator, 20 bytes, and the 1980
        // stamp stays when the time cannot be converted.
        char stamp[sizeof "1995-03-14T10:20:30"] = "1980-01-01T00:00:00";
        struct tm tm;
        if (localtime_r(&inStat.st_mtime, &tm))
            std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
        // The stream's head: as chosen when imploding, as read when exploding.
        unsigned text = job.implode ? job.text : r.head[0];
        // The dictionary size comes from the low three bits of the second byte: 4 gives 64 << 4 =
        // 1024, 5 gives 2048 and 6 gives 4096.
        unsigned dict = job.implode ? job.dict : 64u << (r.head[1] & 7);
        JsonLine line;
        JsonText(&line, "record", "member");
        JsonText(&line, "input", job.inPath);
        JsonText(&line, "name", job.inPath);
        if (std::string(outcome.result) == "ok" && job.outPath != STANDARD_STREAM)
            JsonText(&line, "path", job.outPath);
        JsonNumber(&line, "size", job.implode ? r.read : r.written);
        JsonNumber(&line, "packed_size", job.implode ? r.written : r.read);
        JsonText(&line, "date", stamp);
        if (job.implode || kind == "stream")
            JsonText(&line, "packing",
                     std::string(text ? "text " : "binary ") + std::to_string(dict));
        JsonOutcome(&line, outcome);
        JsonEmit(line);
    }
    JsonLine input;
    JsonText(&input, "record", "input");
    JsonText(&input, "input", job.inPath);
    JsonText(&input, "kind", kind);
    JsonNumber(&input, "members", r.in < 0 ? 0 : 1);
    JsonNumber(&input, "bytes", r.read);
    JsonNumber(&input, "exit", (uint64_t)exitCode);
    JsonEmit(input);
}

// Runs the job, releases its files, writes the --json records or the summary, and returns the exit
// code.
int Run(const DclJob& job)
{
    DclRun r;
    struct stat inStat {};
    MemberOutcome outcome = Code(job, &r, &inStat);
    bool outStd = job.outPath == STANDARD_STREAM;
    if (r.in >= 0 && job.inPath != STANDARD_STREAM)
        close(r.in);
    bool ok = std::string(outcome.result) == "ok";
    // A failed run hands its unfinished output to OutputAbandon, while standard output was written
    // directly and is left alone.
    if (!ok && !outStd)
        OutputAbandon(&r.out);
    int exitCode = ok ? TOOL_OK : TOOL_FAILED;
    if (g_tool.json)
        Records(job, r, inStat, outcome, exitCode);
    // A failure was already said on standard error, and with --json the records take the place of
    // the summary.
    if (!ok || g_tool.json)
        return exitCode;
    std::string line = std::string(job.implode ? "Imploded " : "Exploded ") + ShowName(job.inPath) +
                       " to " + ShowName(job.outPath) + " (" + Thousands(r.read) + " \u2192 " +
                       Thousands(r.written) + " bytes)";
    // When the data went to standard output, the summary goes to standard error so it is not mixed
    // into the data; quiet mode silences it.
    if (outStd) {
        if (g_tool.verbosity > TOOL_QUIET)
            std::fprintf(stderr, "%s\n", line.c_str());
    } else {
        ToolSummary(line);
    }
    return TOOL_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    ToolStart("dcl");
    CLI::App app{"Implode and explode files (the packing of payload members).\n"
                 "IN or OUT may be - for standard input or output. OUT is replaced only once\n"
                 "complete; a read-only OUT is not replaced.\n"
                 "Exit codes: 0 done, 1 usage error, 2 data or I/O error.",
                 "dcl"};
    ToolAddSwitches(&app);
    app.require_subcommand(1);
    DclJob job;

    CLI::App* imp = app.add_subcommand("implode", "compress IN into OUT");
    imp->add_flag("--text", job.text, "text literal mode (default binary)");
    // Any value other than 1024, 2048 or 4096 fails the parser's check and ends the run in
    // ToolParse.
    imp->add_option("--dict", job.dict, "dictionary size")
        ->check(CLI::IsMember({1024u, 2048u, 4096u}));
    imp->add_option("IN", job.inPath, "input file")->required();
    imp->add_option("OUT", job.outPath, "output file")->required();

    CLI::App* exp = app.add_subcommand("explode", "decompress IN into OUT");
    exp->add_option("IN", job.inPath, "input file")->required();
    exp->add_option("OUT", job.outPath, "output file")->required();

    for (CLI::App* sub : {imp, exp})
        ToolAddJson(sub);

    int code;
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    // Because exactly one subcommand is required, explode is the case where implode was not
    // parsed.
    job.implode = imp->parsed();
    // The JSON lines go to standard output, so data written there would mix with them; this is
    // refused as a usage error before anything is read.
    if (g_tool.json && job.outPath == STANDARD_STREAM) {
        ToolError("OUT", "cannot be standard output with --json", "the JSON lines go there");
        return ToolFinish(TOOL_USAGE);
    }
    return ToolFinish(Run(job));
}
