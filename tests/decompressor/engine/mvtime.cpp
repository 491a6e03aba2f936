// Decoding speed of one archive on each decode path, for the host and for the Windows
// build under Wine (where xz is not at hand: mvbench gives the figures beside xz).
//
//   mvtime ARCHIVE [RUNS [PATH]]
//
// Every member is decoded and checked (nothing written), RUNS times (default 5) on each
// path, or on PATH alone (scalar, sse2 or avx2); the best wall time, the best processor time and
// the processor time of all runs together count (on a busy machine the processor time is the one to
// compare; under Wine it comes in 10 ms steps, so the total of the runs is the finer figure).
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decompressor/engine/archive.h"
#include "decompressor/engine/engine_internal.h"

// User and system time of this process, in seconds.
static double CpuSeconds()
{
#if defined(_WIN32)
    FILETIME created, exited, system, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &system, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return (double)(((uint64_t)t.dwHighDateTime << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(system) + seconds(user);
#else
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
#endif
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mvtime ARCHIVE [RUNS [PATH]]\n");
        return 1;
    }
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    const char* only = argc > 3 ? argv[3] : nullptr;
    for (int p = 0; p < DECODE_PATH_COUNT; p++) {
        if ((only && strcmp(only, DecodePathName((DecodePath)p)) != 0) ||
            !DecodeSetPath((DecodePath)p))
            continue;
        double best = 1e30, bestCpu = 1e30, totalCpu = 0;
        double bytes = 0;
        for (int r = 0; r < runs; r++) {
            auto t0 = std::chrono::steady_clock::now();
            double c0 = CpuSeconds();
            ArchiveOpen(argv[1], nullptr, nullptr, nullptr);
            bool ok = ArchiveGetStatus() == SUCCESS;
            bytes = 0;
            for (int i = 0; ok && i < ArchiveGetMemberCount(); i++) {
                MemberInfo info;
                ok = ArchiveGetMember(i, &info) == SUCCESS && ArchiveTest(i) == SUCCESS;
                bytes += info.size;
            }
            ArchiveClose();
            if (!ok) {
                fprintf(stderr, "mvtime: %s does not decode\n", argv[1]);
                return 2;
            }
            std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
            best = std::min(best, t.count());
            double cpu = CpuSeconds() - c0;
            bestCpu = std::min(bestCpu, cpu);
            totalCpu += cpu;
        }
        printf("%-6s path: %7.1f MB/s wall (%.3f s), %7.1f MB/s processor time (%.3f s), "
               "%7.1f MB/s processor time of all %d runs, %.1f MB\n",
               DecodePathName((DecodePath)p), bytes / best / 1e6, best, bytes / bestCpu / 1e6,
               bestCpu, bytes * runs / totalCpu / 1e6, runs, bytes / 1e6);
    }
    return 0;
}
