// Writes archives of the same files under every encoder setting (encoder_settings.h), for
// profiling the decoder on streams of each make-up (`mvarc t`, under callgrind), and
// prints what each stream spends its bits on.
//
//   mvgen OUT_DIR FILE_OR_DIR...        writes OUT_DIR/SETTING.mv for every setting
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "encoder_settings.h"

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
    printf("%-22s %10s %7s %6s %8s %9s %8s %9s %9s\n", "setting", "bytes", "ratio", "s",
           "literals", "bits/lit", "matches", "bits/match", "bytes/match");
    for (const EncoderSetting& s : EncoderSettings()) {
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
        printf("%-22s %10zu %7.4f %6.1f %8.3f%% %9.3f %8llu %9.2f %9.2f\n", s.name, archive.size(),
               (double)archive.size() / (double)bytes, seconds,
               100.0 * (double)st.literals / (double)bytes,
               st.literals ? st.literalBits / (double)st.literals : 0.0,
               (unsigned long long)st.matches, st.matches ? st.matchBits / (double)st.matches : 0.0,
               st.matches ? (double)st.matchBytes / (double)st.matches : 0.0);
    }
    return 0;
}
