// Decoding speed of the archive engine beside `xz -d`, on the same data in the same run.
//
//   build/native/tests/decompressor/engine/mvbench [TEXT_DIR BINARY_DIR] [MEGABYTES_EACH]
//
// The corpus is files gathered in name order from a text directory (default /usr/include)
// and a binary one (default /usr/lib/x86_64-linux-gnu), 12 MB of each by default. Three
// corpora are measured: the mixed one (both halves) and each half on its own. Each is
// stored as one member per file with window bits 21; xz gets the same bytes as one file
// (-6, one thread). The engine is timed on every decode path the processor has, decoding
// and checking every member without output and extracting every member to its own file;
// xz is timed decoding to nothing (/dev/null, beside the engine's decoding) and to one file
// (beside extraction). The measurements interleave: every round runs each of them once, and
// the figures are medians over the rounds, the ratios medians of each round's own ratio,
// so a change of load on the machine hits both sides of a ratio alike. The ratios compare
// the fastest path (the one a program uses) with xz. Processor time is printed beside wall
// time, since the machine may be busy with other work.
//
// Then each corpus is stored under every encoder setting of encoder_settings.h (other
// windows, the densest choice, a quick shallow one, streams of short matches, of long
// matches and literals, of literals alone: what other encoders may write), and each
// archive is tested with `mvarc t` (a process, as xz is; the engine in this process when
// mvarc was not built) beside xz -d in paired rounds: both speeds by processor and by
// wall time, and the median ratios.
//
//   MVBENCH_ROUNDS (default 7) sets the number of rounds; MVBENCH_MVARC another mvarc to
//   time (an older build, say).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "decompressor/encoder/mvenc.h"
#include "decompressor/engine/archive.h"
#include "decompressor/engine/engine_internal.h"
#include "tests/decompressor/engine/encoder_settings.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static void Gather(const fs::path& root, bool text, size_t budget, size_t* used,
                   std::vector<MvMember>* members)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::end(it); it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    size_t start = *used;
    for (const fs::path& p : files) {
        if (*used - start >= budget)
            break;
        std::ifstream in(p, std::ios::binary);
        MvMember m;
        m.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (m.data.empty())
            continue;
        if (!text && m.data.size() > 4 << 20)
            m.data.resize(4 << 20);  // no single library dominates the binary half
        m.data.resize(std::min(m.data.size(), budget - (*used - start)));
        char name[32];
        snprintf(name, sizeof name, "%s\\%05zu", text ? "t" : "b", members->size());
        m.name = name;
        *used += m.data.size();
        members->push_back(std::move(m));
    }
}

static double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Wall time and processor time (user + system, of this process and its children) of one
// run. The processor time is what counts on a shared machine.
struct Timing {
    double wall = -1, cpu = -1;
};

static double CpuSeconds()
{
    double t = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage u;
        getrusage(who, &u);
        t += (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
             u.ru_stime.tv_usec / 1e6;
    }
    return t;
}

static Timing Once(const std::function<bool()>& run)
{
    auto t0 = Clock::now();
    double c0 = CpuSeconds();
    if (!run())
        return Timing{};
    return Timing{Seconds(t0, Clock::now()), CpuSeconds() - c0};
}

static double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The rounds of one measurement, and their medians.
struct Series {
    std::vector<Timing> runs;
    bool Measured() const { return !runs.empty(); }
    double Cpu() const { return Median(Pick(&Timing::cpu)); }
    double Wall() const { return Median(Pick(&Timing::wall)); }
    std::vector<double> Pick(double Timing::*field) const
    {
        std::vector<double> v;
        for (const Timing& t : runs)
            v.push_back(t.*field);
        return v;
    }
};

// The median over the rounds of peer time / own time, by the given clock.
static double MedianRatio(const Series& own, const Series& peer, double Timing::*field)
{
    std::vector<double> r;
    for (size_t i = 0; i < own.runs.size() && i < peer.runs.size(); i++)
        r.push_back(peer.runs[i].*field / own.runs[i].*field);
    return Median(r);
}

// One corpus: its members, stored as an archive and as one file for xz, in `dir`.
struct Corpus {
    const char* name;
    std::vector<MvMember> members;
    size_t bytes = 0;
};

struct Figures {
    Series decode[DECODE_PATH_COUNT];  // decoded and checked, nothing written, by path
    Series engine[DECODE_PATH_COUNT];  // extraction, files written, by path
    Series xzNull, xzFile;             // xz -d to nothing, and to one file
    DecodePath fastest = DECODE_PATH_SCALAR;
};

static bool Measure(const Corpus& c, const fs::path& dir, int rounds, Figures* f)
{
    std::vector<uint8_t> archive;
    std::string error;
    auto t0 = Clock::now();
    if (!MvEncodeArchive(c.members, 21, &archive, &error)) {
        fprintf(stderr, "mvbench: %s\n", error.c_str());
        return false;
    }
    double encodeTime = Seconds(t0, Clock::now());
    {
        std::ofstream a(dir / "corpus.mv", std::ios::binary);
        a.write((const char*)archive.data(), (std::streamsize)archive.size());
        std::ofstream raw(dir / "corpus.bin", std::ios::binary);
        for (const MvMember& m : c.members)
            raw.write((const char*)m.data.data(), (std::streamsize)m.data.size());
    }
    std::string d = dir.string();
    std::string winArchive = d + "/corpus.mv", winOut = d + "/out";
    std::replace(winArchive.begin(), winArchive.end(), '/', '\\');
    std::replace(winOut.begin(), winOut.end(), '/', '\\');

    auto runOn = [&](const std::string& path, bool write) {
        fs::remove_all(dir / "out");
        ArchiveOpen(path.c_str(), nullptr, nullptr, nullptr);
        bool ok = ArchiveGetStatus() == SUCCESS;
        for (int i = 0; ok && i < ArchiveGetMemberCount(); i++)
            ok = (write ? ArchiveExtract(i, winOut.c_str(), 1) : ArchiveTest(i)) == SUCCESS;
        ArchiveClose();
        return ok;
    };
    auto run = [&](bool write) { return runOn(winArchive, write); };

    std::string xz = "xz -6 -T1 -k -c '" + d + "/corpus.bin' > '" + d + "/corpus.xz'";
    t0 = Clock::now();
    bool haveXz = system(xz.c_str()) == 0;
    double xzEncodeTime = Seconds(t0, Clock::now());
    uintmax_t xzSize = haveXz ? fs::file_size(dir / "corpus.xz") : 0;
    std::string xzToNull = "xz -d -T1 -c '" + d + "/corpus.xz' > /dev/null";
    std::string xzToFile = "xz -d -T1 -c '" + d + "/corpus.xz' > '" + d + "/xz.out'";

    f->fastest = DecodePathFastest();
    auto measured = [](Series* s, const Timing& t) {
        s->runs.push_back(t);
        return t.cpu >= 0;
    };
    for (int r = 0; r < rounds; r++) {
        for (int p = 0; p < DECODE_PATH_COUNT; p++) {
            if (!DecodeSetPath((DecodePath)p))
                continue;
            if (!measured(&f->decode[p], Once([&] { return run(false); })) ||
                !measured(&f->engine[p], Once([&] { return run(true); }))) {
                fprintf(stderr, "mvbench: engine decode FAILED (%s path)\n",
                        DecodePathName((DecodePath)p));
                return false;
            }
        }
        if (haveXz && (!measured(&f->xzNull, Once([&] {
                return system(xzToNull.c_str()) == 0;
            })) || !measured(&f->xzFile, Once([&] { return system(xzToFile.c_str()) == 0; })))) {
            fprintf(stderr, "mvbench: xz -d FAILED\n");
            return false;
        }
    }
    DecodeSetPath(f->fastest);
    fs::remove_all(dir / "out");

    double mb = (double)c.bytes / 1e6;
    printf("\n%s corpus: %.1f MB in %zu members, medians of %d rounds\n", c.name, mb,
           c.members.size(), rounds);
    printf("  mvarc, window bits 21: %.2f MB compressed, ratio %.3f, encoded in %.1f s\n",
           archive.size() / 1e6, (double)archive.size() / (double)c.bytes, encodeTime);
    if (haveXz)
        printf("  xz -6: %.2f MB compressed, ratio %.3f, encoded in %.1f s\n", xzSize / 1e6,
               (double)xzSize / (double)c.bytes, xzEncodeTime);
    auto line = [&](const std::string& what, const Series& s) {
        printf("  %-32s %7.1f MB/s processor time (%.3f s), %7.1f MB/s wall (%.3f s)\n",
               what.c_str(), mb / s.Cpu(), s.Cpu(), mb / s.Wall(), s.Wall());
    };
    for (int p = 0; p < DECODE_PATH_COUNT; p++) {
        if (f->decode[p].Measured()) {
            std::string name = DecodePathName((DecodePath)p);
            line("engine decode, " + name + " path:", f->decode[p]);
            line("engine extract, " + name + " path:", f->engine[p]);
        }
    }
    if (haveXz) {
        line("xz -d -T1 (to /dev/null):", f->xzNull);
        line("xz -d -T1 (file written):", f->xzFile);
        const char* path = DecodePathName(f->fastest);
        const Series& dec = f->decode[f->fastest];
        const Series& ext = f->engine[f->fastest];
        printf("  engine decode (%s) / xz -d to /dev/null: %.2f by processor time, %.2f by wall "
               "time\n",
               path, MedianRatio(dec, f->xzNull, &Timing::cpu),
               MedianRatio(dec, f->xzNull, &Timing::wall));
        printf(
            "  engine extract (%s) / xz -d to a file: %.2f by processor time, %.2f by wall time\n",
            path, MedianRatio(ext, f->xzFile, &Timing::cpu),
            MedianRatio(ext, f->xzFile, &Timing::wall));
    } else {
        printf("  xz not available: install xz-utils\n");
        return true;
    }

#ifdef MVBENCH_MVARC
    const char* tester = "mvarc t";
#else
    const char* tester = "engine";
#endif
    printf("  encoder settings: %s (%s path) beside xz -d -T1 to /dev/null, MB/s of the "
           "corpus and the median ratio xz time / %s time, by processor and by wall time:\n",
           tester, DecodePathName(f->fastest), tester);
    printf("  %-22s %6s %6s %8s | %9s %9s %6s | %9s %9s %6s\n", "setting", "MB", "ratio",
           "encode s", tester, "xz", "ratio", tester, "xz", "ratio");
    for (const EncoderSetting& setting : EncoderSettings()) {
        t0 = Clock::now();
        if (!MvEncodeArchive(c.members, setting.windowBits, &archive, &error, setting.options)) {
            fprintf(stderr, "mvbench: %s\n", error.c_str());
            return false;
        }
        double seconds = Seconds(t0, Clock::now());
        std::ofstream(dir / "setting.mv", std::ios::binary)
            .write((const char*)archive.data(), (std::streamsize)archive.size());
#ifdef MVBENCH_MVARC
        const char* mvarc = getenv("MVBENCH_MVARC") ? getenv("MVBENCH_MVARC") : MVBENCH_MVARC;
        std::string test = std::string("'") + mvarc + "' t '" + d + "/setting.mv' > /dev/null";
        auto testOnce = [&] { return system(test.c_str()) == 0; };
#else
        std::string path = d + "/setting.mv";
        std::replace(path.begin(), path.end(), '/', '\\');
        auto testOnce = [&] { return runOn(path, false); };
#endif
        Series own, xzOwn;
        for (int r = 0; r < rounds; r++) {
            if (!measured(&own, Once(testOnce)) ||
                !measured(&xzOwn, Once([&] { return system(xzToNull.c_str()) == 0; }))) {
                fprintf(stderr, "mvbench: decoding FAILED (%s)\n", setting.name);
                return false;
            }
        }
        printf("  %-22s %6.2f %6.4f %8.1f | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f\n",
               setting.name, archive.size() / 1e6, (double)archive.size() / (double)c.bytes,
               seconds, mb / own.Cpu(), mb / xzOwn.Cpu(), MedianRatio(own, xzOwn, &Timing::cpu),
               mb / own.Wall(), mb / xzOwn.Wall(), MedianRatio(own, xzOwn, &Timing::wall));
    }
    return true;
}

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);  // each corpus's lines as soon as they are measured
    std::string textDir = argc > 2 ? argv[1] : "/usr/include";
    std::string binDir = argc > 2 ? argv[2] : "/usr/lib/x86_64-linux-gnu";
    size_t each = (size_t)(argc == 2 ? atoi(argv[1]) : argc > 3 ? atoi(argv[3]) : 12) << 20;

    Corpus text, binary, mixed;
    text.name = "text-heavy";
    binary.name = "binary-heavy";
    mixed.name = "mixed";
    Gather(textDir, true, each, &text.bytes, &text.members);
    Gather(binDir, false, each, &binary.bytes, &binary.members);
    mixed.members = text.members;
    mixed.members.insert(mixed.members.end(), binary.members.begin(), binary.members.end());
    mixed.bytes = text.bytes + binary.bytes;
    if (mixed.bytes < (20u << 20))
        fprintf(stderr, "mvbench: only %zu bytes gathered (20 MB wanted)\n", mixed.bytes);

    char tmpl[] = "/tmp/mvbench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    fs::path dir = tmpl;
    printf("text from %s, binaries from %s; fastest decode path here: %s\n", textDir.c_str(),
           binDir.c_str(), DecodePathName(DecodePathFastest()));
    const char* roundsText = getenv("MVBENCH_ROUNDS");
    int rounds = roundsText ? std::max(1, atoi(roundsText)) : 7;
    bool ok = true;
    for (const Corpus* c : {&mixed, &text, &binary}) {
        Figures f;
        if (!Measure(*c, dir, rounds, &f))
            ok = false;
    }
    fs::remove_all(dir);
    return ok ? 0 : 2;
}
