// Decoding speed of the archive engine beside `xz -d`, on the same data in the same run.
//
//   build/native/tests/engine/mvbench [TEXT_DIR BINARY_DIR] [MEGABYTES_EACH]
//
// The corpus is files gathered in name order from a text directory (default /usr/include)
// and a binary one (default /usr/lib/x86_64-linux-gnu), 12 MB of each by default. It is
// stored as one member per file with window bits 21; xz gets the same bytes as one file
// (-6, one thread). Both decoders write their output to files in a scratch directory;
// each is timed five times and the best time counts. Processor time is printed beside
// wall time, since the machine may be busy with other work.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive.h"
#include "mvenc.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static void Gather(const fs::path& root, bool text, size_t budget, size_t* used,
                   std::vector<MvMember>* members)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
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

// Wall time and processor time (user + system, of this process and its children) of
// the best of `runs` runs. The processor time is what counts on a shared machine.
struct Timing {
    double wall = 1e30, cpu = 1e30;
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

static Timing Best(int runs, const std::function<bool()>& once)
{
    Timing best;
    for (int r = 0; r < runs; r++) {
        auto t0 = Clock::now();
        double c0 = CpuSeconds();
        if (!once())
            return Timing{-1, -1};
        best.cpu = std::min(best.cpu, CpuSeconds() - c0);
        best.wall = std::min(best.wall, Seconds(t0, Clock::now()));
    }
    return best;
}

int main(int argc, char** argv)
{
    std::string textDir = argc > 2 ? argv[1] : "/usr/include";
    std::string binDir = argc > 2 ? argv[2] : "/usr/lib/x86_64-linux-gnu";
    size_t each = (size_t)(argc == 2 ? atoi(argv[1]) : argc > 3 ? atoi(argv[3]) : 12) << 20;

    std::vector<MvMember> members;
    size_t total = 0;
    Gather(textDir, true, each, &total, &members);
    Gather(binDir, false, each, &total, &members);
    if (total < (20u << 20))
        fprintf(stderr, "mvbench: only %zu bytes gathered (20 MB wanted)\n", total);

    char tmpl[] = "/tmp/mvbench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    fs::path dir = tmpl;

    auto t0 = Clock::now();
    std::vector<uint8_t> archive;
    std::string error;
    if (!MvEncodeArchive(members, 21, &archive, &error)) {
        fprintf(stderr, "mvbench: %s\n", error.c_str());
        return 1;
    }
    double encodeTime = Seconds(t0, Clock::now());
    {
        std::ofstream a(dir / "corpus.mv", std::ios::binary);
        a.write((const char*)archive.data(), (std::streamsize)archive.size());
        std::ofstream raw(dir / "corpus.bin", std::ios::binary);
        for (const MvMember& m : members)
            raw.write((const char*)m.data.data(), (std::streamsize)m.data.size());
    }
    std::string d = dir.string();
    std::string winArchive = d + "/corpus.mv", winOut = d + "/out";
    std::replace(winArchive.begin(), winArchive.end(), '/', '\\');
    std::replace(winOut.begin(), winOut.end(), '/', '\\');

    auto decode = [&](bool write) {
        fs::remove_all(dir / "out");
        ArchiveOpen(winArchive.c_str(), nullptr, nullptr, nullptr);
        bool ok = ArchiveGetStatus() == SUCCESS;
        for (int i = 0; ok && i < ArchiveGetMemberCount(); i++)
            ok = (write ? ArchiveExtract(i, winOut.c_str(), 1) : ArchiveTest(i)) == SUCCESS;
        ArchiveClose();
        return ok;
    };
    Timing extract = Best(5, [&] { return decode(true); });
    Timing test = Best(5, [&] { return decode(false); });

    std::string xz = "xz -6 -T1 -k -c '" + d + "/corpus.bin' > '" + d + "/corpus.xz'";
    t0 = Clock::now();
    bool haveXz = system(xz.c_str()) == 0;
    double xzEncodeTime = Seconds(t0, Clock::now());
    Timing xzd{-1, -1};
    uintmax_t xzSize = 0;
    if (haveXz) {
        xzSize = fs::file_size(dir / "corpus.xz");
        std::string cmd = "xz -d -T1 -c '" + d + "/corpus.xz' > '" + d + "/xz.out'";
        xzd = Best(5, [&] { return system(cmd.c_str()) == 0; });
    }
    fs::remove_all(dir);

    double mb = (double)total / 1e6;
    printf("corpus: %.1f MB in %zu members (text from %s, binaries from %s)\n", mb,
           members.size(), textDir.c_str(), binDir.c_str());
    printf("mvarc, window bits 21: %.2f MB compressed, ratio %.3f, encoded in %.1f s\n",
           archive.size() / 1e6, (double)archive.size() / (double)total, encodeTime);
    if (extract.cpu < 0 || test.cpu < 0) {
        printf("engine decode FAILED\n");
        return 2;
    }
    auto line = [&](const char* what, const Timing& t) {
        printf("%-34s %7.1f MB/s processor time (%.3f s), %7.1f MB/s wall (%.3f s)\n", what,
               mb / t.cpu, t.cpu, mb / t.wall, t.wall);
    };
    line("engine extract (files written):", extract);
    line("engine test (decode and check):", test);
    if (xzd.cpu > 0) {
        printf("xz -6: %.2f MB compressed, ratio %.3f, encoded in %.1f s\n", xzSize / 1e6,
               (double)xzSize / (double)total, xzEncodeTime);
        line("xz -d (file written):", xzd);
        printf("engine extract / xz -d: %.2f by processor time, %.2f by wall time\n",
               xzd.cpu / extract.cpu, xzd.wall / extract.wall);
    } else {
        printf("xz not available: install xz-utils\n");
    }
    return 0;
}
