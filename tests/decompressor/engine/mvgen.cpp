// Writes archives of the same files under every encoder setting (encoder_settings.h), for
// profiling the decoder on streams of each make-up (`mvarc t`, under callgrind), and
// prints what each stream spends its bits on: the share of bytes sent as literals and
// their bits, the matches' bits (of them the raw extra bits of lengths and distances),
// and the matches that repeat one of the last four distances, with their bits; then the
// same bits by kind of match (3 bytes, 4 bytes, longer): the symbols' bits (selector, slot,
// length) apart from the raw extra bits, and the coded bytes of all literals and matches.
//
//   mvgen OUT_DIR FILE_OR_DIR...        writes OUT_DIR/SETTING.mv for every setting
//
// MVGEN_SETTINGS=NAME,NAME... limits the run to the settings named.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/decompressor/engine/encoder_settings.h"

namespace fs = std::filesystem;

static void Add(const fs::path& p, std::vector<MvMember>* members)
{
    std::ifstream in(p, std::ios::binary);
    MvMember m;
    m.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m.name = "f" + std::to_string(members->size());
    members->push_back(std::move(m));
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: mvgen OUT_DIR FILE_OR_DIR...\n");
        return 1;
    }
    std::vector<MvMember> members;
    size_t bytes = 0;
    for (int i = 2; i < argc; i++) {
        std::vector<fs::path> files;
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::recursive_directory_iterator(argv[i]))
                if (e.is_regular_file() && !e.is_symlink())
                    files.push_back(e.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argv[i]);
        }
        for (const fs::path& p : files)
            Add(p, &members);
    }
    for (const MvMember& m : members)
        bytes += m.data.size();
    fs::create_directories(argv[1]);
    printf("%zu bytes in %zu members\n", bytes, members.size());
    printf("%-22s %10s %7s %6s %8s %9s %8s %10s %9s %11s %9s %9s %9s\n", "setting", "bytes",
           "ratio", "s", "literal%", "bits/lit", "matches", "bits/match", "raw bits", "bytes/match",
           "repeat%", "bits/rep", "symbols");
    const char* only = getenv("MVGEN_SETTINGS");
    std::vector<std::string> kinds;
    for (const EncoderSetting& s : EncoderSettings()) {
        if (only && ("," + std::string(only) + ",").find("," + std::string(s.name) + ",") ==
                        std::string::npos)
            continue;
        std::vector<uint8_t> archive;
        std::string error;
        MvCodingStats st;
        auto t0 = std::chrono::steady_clock::now();
        if (!MvEncodeArchive(members, s.windowBits, &archive, &error, s.options, &st)) {
            fprintf(stderr, "mvgen: %s\n", error.c_str());
            return 2;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::ofstream((fs::path(argv[1]) / (std::string(s.name) + ".mv")), std::ios::binary)
            .write((const char*)archive.data(), (std::streamsize)archive.size());
        auto per = [](double x, uint64_t n) { return n ? x / (double)n : 0.0; };
        printf("%-22s %10zu %7.4f %6.1f %7.3f%% %9.3f %8llu %10.2f %9.2f %11.2f %8.1f%% %9.2f "
               "%9llu\n",
               s.name, archive.size(), (double)archive.size() / (double)bytes, seconds,
               100.0 * (double)st.literals / (double)bytes, per(st.literalBits, st.literals),
               (unsigned long long)st.matches, per(st.matchBits, st.matches),
               per((double)st.rawMatchBits, st.matches), per((double)st.matchBytes, st.matches),
               100.0 * per((double)st.repeats, st.matches), per(st.repeatBits, st.repeats),
               (unsigned long long)st.symbols);
        char line[256];
        snprintf(line, sizeof line, "%-22s %7.3f", s.name, per(st.literalBits, st.literals));
        std::string row = line;
        for (const MvCodingStats::Kind& k : st.kind) {
            snprintf(line, sizeof line, " %8llu %6.2f %6.2f %6.2f",
                     (unsigned long long)k.count, per((double)k.bytes, k.count),
                     per(k.symbolBits, k.count), per((double)k.rawBits, k.count));
            row += line;
        }
        snprintf(line, sizeof line, " %9.0f %9.0f", st.literalBits / 8, st.matchBits / 8);
        kinds.push_back(row + line);
    }
    printf("\nby kind: per match, its bytes, the bits of its symbols and its raw bits\n");
    printf("%-22s %7s %29s %29s %29s %9s %9s\n", "setting", "bits/lit", "3-byte matches",
           "4-byte matches", "longer matches", "literals", "matches");
    printf("%-22s %7s", "", "");
    for (int k = 0; k < 3; k++)
        printf(" %8s %6s %6s %6s", "count", "bytes", "symbol", "raw");
    printf(" %9s %9s\n", "coded B", "coded B");
    for (const std::string& row : kinds)
        printf("%s\n", row.c_str());
    return 0;
}
