// dcl: implode and explode single files, the codec of packed payload members.
//   dcl implode [--text] [--dict 1024|2048|4096] IN OUT
//   dcl explode IN OUT
// IN or OUT may be "-" for standard input or output. OUT is written safely (a temporary
// file renamed over it when complete); a device or pipe is written in place.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "codec/explode.h"
#include "codec/implode.h"
#include "progress.h"
#include "safe_output.h"
#include "tool_common.h"

namespace {

constexpr char STANDARD_STREAM[] = "-";

struct DclRun {
    int in = -1;
    SafeOutput out;
    uint64_t read = 0, written = 0;
    int readErrno = 0;
    bool writeFailed = false;
    OutputProblem writeProblem;
    ProgressBar bar;
};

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
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    r->read += got;
    ProgressUpdate(&r->bar, r->read);
    return (unsigned)got;
}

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

int Run(const DclJob& job)
{
    DclRun r;
    bool inStd = job.inPath == STANDARD_STREAM, outStd = job.outPath == STANDARD_STREAM;
    r.in = inStd ? 0 : open(job.inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (r.in < 0) {
        ToolError(job.inPath, "cannot open", Cause(errno));
        return TOOL_FAILED;
    }
    struct stat inStat {};
    fstat(r.in, &inStat);
    OutputRules rules;
    rules.allowDevice = true;
    if (S_ISREG(inStat.st_mode))
        rules.inputs.push_back(FileId{inStat.st_dev, inStat.st_ino});

    OutputProblem problem;
    struct stat outStat {};
    if (outStd && fstat(1, &outStat) == 0 && S_ISREG(inStat.st_mode) &&
        outStat.st_dev == inStat.st_dev && outStat.st_ino == inStat.st_ino) {
        // "dcl implode f - >> f" would read its own output back without end.
        ToolError("standard output", "cannot write", "it is the file being read");
        if (!inStd)
            close(r.in);
        return TOOL_FAILED;
    }
    if (outStd) {
        r.out.fd = 1;
        r.out.direct = true;
    } else if (OutputBeginPath(&r.out, job.outPath, rules, &problem) != OUTPUT_READY) {
        ToolError(job.outPath, problem.happened, problem.cause);
        if (!inStd)
            close(r.in);
        return TOOL_FAILED;
    }
    ProgressStart(&r.bar, job.inPath, S_ISREG(inStat.st_mode) ? (uint64_t)inStat.st_size : 0);

    const char* failure = nullptr;
    if (job.implode) {
        if (Implode(ReadIn, WriteOut, &r, job.text ? IMPLODE_TEXT : IMPLODE_BINARY, job.dict) !=
            IMPLODE_OK)
            failure = "out of memory";
    } else {
        static uint8_t work[EXPLODE_WORK_SIZE];
        int result = Explode(ReadIn, WriteOut, work, &r);
        if (result != EXPLODE_OK)
            failure = ExplodeMessage(result);
    }
    ProgressEnd(&r.bar);
    if (!inStd)
        close(r.in);
    const char* verb = job.implode ? "cannot implode" : "cannot explode";
    // The file errors come first: a stop caused by them also shows as a short stream.
    bool ok = false;
    if (r.readErrno)
        ToolError(job.inPath, "cannot read", Cause(r.readErrno));
    else if (r.writeFailed)
        ToolError(job.outPath, r.writeProblem.happened, r.writeProblem.cause);
    else if (failure)
        ToolError(job.inPath, verb, failure);
    else if (outStd)
        ok = true;
    else if (!(ok = OutputCommit(&r.out, false, &problem)))
        ToolError(job.outPath, problem.happened, problem.cause);
    if (!ok) {
        if (!outStd)
            OutputAbandon(&r.out);
        return TOOL_FAILED;
    }
    std::string line = std::string(job.implode ? "Imploded " : "Exploded ") + ShowName(job.inPath) +
                       " to " + ShowName(job.outPath) + " (" + Thousands(r.read) + " \u2192 " +
                       Thousands(r.written) + " bytes)";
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
    imp->add_option("--dict", job.dict, "dictionary size")
        ->check(CLI::IsMember({1024u, 2048u, 4096u}));
    imp->add_option("IN", job.inPath, "input file")->required();
    imp->add_option("OUT", job.outPath, "output file")->required();

    CLI::App* exp = app.add_subcommand("explode", "decompress IN into OUT");
    exp->add_option("IN", job.inPath, "input file")->required();
    exp->add_option("OUT", job.outPath, "output file")->required();

    int code;
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    job.implode = imp->parsed();
    return ToolFinish(Run(job));
}
