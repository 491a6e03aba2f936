// Decoding speed of one archive on each decode path, for the host and for the Windows
// build under Wine (where xz is not at hand: mvbench gives the figures beside xz).
//
//   mvtime ARCHIVE [RUNS]
//
// Every member is decoded and checked (nothing written), RUNS times (default 5) per path;
// the best wall time counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "archive.h"
#include "engine_internal.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mvtime ARCHIVE [RUNS]\n");
        return 1;
    }
    int runs = argc > 2 ? atoi(argv[2]) : 5;
    for (int p = 0; p < DECODE_PATH_COUNT; p++) {
        if (!DecodeSetPath((DecodePath)p))
            continue;
        double best = 1e30;
        double bytes = 0;
        for (int r = 0; r < runs; r++) {
            auto t0 = std::chrono::steady_clock::now();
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
            if (t.count() < best)
                best = t.count();
        }
        printf("%-6s path: %7.1f MB/s (%.3f s for %.1f MB)\n", DecodePathName((DecodePath)p),
               bytes / best / 1e6, best, bytes / 1e6);
    }
    return 0;
}
