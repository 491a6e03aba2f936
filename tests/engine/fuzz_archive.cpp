// Fuzz target: any bytes as a one-volume archive, opened, listed and extracted whole.
// Windows of up to 2^30 bytes are legal, so the memory limit must allow them
// (-rss_limit_mb=2560 or more); large declared sizes are left out so that a run stays
// short.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive.h"

static uint16_t AnswerNo(uint16_t, const char* const*) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/mvfuzz-XXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        dir = tmpl;
    }
    std::string path = dir + "/in.mv";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);

    std::string winPath = path, out = dir + "/out";
    for (char& c : winPath)
        if (c == '/')
            c = '\\';
    std::string winOut = out;
    for (char& c : winOut)
        if (c == '/')
            c = '\\';

    ArchiveOpen(winPath.c_str(), AnswerNo, nullptr, nullptr);
    if (ArchiveGetStatus() == SUCCESS) {
        int count = ArchiveGetMemberCount();
        int64_t total = 0;
        for (int i = 0; i < count; i++) {
            MemberInfo m;
            if (ArchiveGetMember(i, &m) != SUCCESS)
                abort();
            total += m.size > 0 ? m.size : 0;
        }
        if (total <= (16 << 20)) {
            for (int i = 0; i < count; i++) {
                uint16_t r = ArchiveExtract(i, winOut.c_str(), (uint16_t)(i & 1));
                if (r != SUCCESS && r != CHECKSUM_FAILURE)
                    break;
            }
        }
    }
    ArchiveClose();
    std::filesystem::remove_all(out);
    // Nothing may land outside the destination.
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "in.mv")
            abort();
    return 0;
}
