// dcl: implode and explode single files, the codec of packed payload members.
//   dcl implode [--text] [--dict 1024|2048|4096] IN OUT
//   dcl explode IN OUT
// Exit 0 on success, 1 on a usage error, 2 when a file cannot be read or written or the
// stream is not valid; a summary line on success, the progress on a terminal.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "codec/explode.h"
#include "host_tool.h"
#include "implode.h"

namespace {

struct Streams {
    FILE* in;
    FILE* out;
    uint64_t read = 0;
    uint64_t written = 0;
    bool readError = false;
    bool writeError = false;
    ProgressBar bar;
};

unsigned ReadIn(uint8_t* buffer, unsigned size, void* context)
{
    Streams* s = static_cast<Streams*>(context);
    if (s->writeError)
        return 0;  // nothing more can be kept, so stop reading
    size_t got = std::fread(buffer, 1, size, s->in);
    if (got < size && std::ferror(s->in))
        s->readError = true;
    s->read += got;
    ProgressUpdate(&s->bar, s->read);
    return (unsigned)got;
}

unsigned WriteOut(const uint8_t* buffer, unsigned size, void* context)
{
    Streams* s = static_cast<Streams*>(context);
    if (s->writeError)
        return 0;
    size_t put = std::fwrite(buffer, 1, size, s->out);
    if (put < size)
        s->writeError = true;
    s->written += put;
    return (unsigned)put;
}

const char* ExplodeMessage(int result)
{
    switch (result) {
    case EXPLODE_BAD_DICTIONARY: return "not an implode stream (bad dictionary size)";
    case EXPLODE_BAD_MODE: return "not an implode stream (bad literal mode)";
    case EXPLODE_BAD_DATA: return "invalid compressed data";
    case EXPLODE_ABORTED: return "truncated stream (input ended before the end code)";
    }
    return "failed";
}

int Run(bool doImplode, bool text, unsigned dict, const std::string& inPath, const std::string& outPath)
{
    Streams s{};
    s.in = std::fopen(inPath.c_str(), "rb");
    if (!s.in) {
        std::fprintf(stderr, "dcl: %s: cannot open: %s\n", inPath.c_str(), std::strerror(errno));
        return TOOL_FAILED;
    }
    s.out = std::fopen(outPath.c_str(), "wb");
    if (!s.out) {
        std::fprintf(stderr, "dcl: %s: cannot create: %s\n", outPath.c_str(), std::strerror(errno));
        std::fclose(s.in);
        return TOOL_FAILED;
    }
    struct stat st;
    ProgressStart(&s.bar, inPath, fstat(fileno(s.in), &st) == 0 ? (uint64_t)st.st_size : 0);

    const char* problem = nullptr;
    const char* problemFile = inPath.c_str();
    if (doImplode) {
        if (Implode(ReadIn, WriteOut, &s, text ? IMPLODE_TEXT : IMPLODE_BINARY, dict) != IMPLODE_OK)
            problem = "cannot implode (out of memory)";
    } else {
        static uint8_t work[EXPLODE_WORK_SIZE];
        int result = Explode(ReadIn, WriteOut, work, &s);
        if (result != EXPLODE_OK)
            problem = ExplodeMessage(result);
    }
    if (std::fflush(s.out) != 0)
        s.writeError = true;
    if (std::fclose(s.out) != 0)
        s.writeError = true;
    std::fclose(s.in);
    ProgressEnd(&s.bar);
    // The file errors come first: a stop caused by them also shows as a short stream.
    if (s.readError) {
        problem = "read error";
    } else if (s.writeError) {
        problem = "write error (disk full?)";
        problemFile = outPath.c_str();
    }
    if (problem) {
        std::fprintf(stderr, "dcl: %s: %s\n", problemFile, problem);
        std::remove(outPath.c_str());
        return TOOL_FAILED;
    }
    double ratio = s.read ? 100.0 * (double)(doImplode ? s.written : s.read) /
                                (double)(doImplode ? s.read : s.written ? s.written : 1)
                          : 0.0;
    std::printf("%s: %s -> %s, %llu -> %llu bytes (packed %.1f%% of original)\n",
                doImplode ? "imploded" : "exploded", inPath.c_str(), outPath.c_str(),
                (unsigned long long)s.read, (unsigned long long)s.written, ratio);
    return TOOL_OK;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Implode and explode files (PKWARE DCL implode format)", "dcl"};
    app.require_subcommand(1);
    std::string inPath, outPath;
    bool text = false;
    unsigned dict = 4096;

    CLI::App* imp = app.add_subcommand("implode", "compress IN into OUT");
    imp->add_flag("--text", text, "text literal mode (default binary)");
    imp->add_option("--dict", dict, "dictionary size")->check(CLI::IsMember({1024u, 2048u, 4096u}));
    imp->add_option("IN", inPath, "input file")->required();
    imp->add_option("OUT", outPath, "output file")->required();

    CLI::App* exp = app.add_subcommand("explode", "decompress IN into OUT");
    exp->add_option("IN", inPath, "input file")->required();
    exp->add_option("OUT", outPath, "output file")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? TOOL_OK : TOOL_USAGE;
    }
    return Run(imp->parsed(), text, dict, inPath, outPath);
}
