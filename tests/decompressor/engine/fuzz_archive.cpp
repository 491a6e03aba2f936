// Fuzz target: any bytes as an archive, opened, listed and extracted whole, through the
// in-memory file port. The input is the first volume; where it holds the separator
// "|MVVOL|" the pieces after it become the continuation volumes IN.002, IN.003 and so on.
// The build caps windows at 2^ENGINE_FUZZ_WINDOW_BITS bytes (larger ones fail to
// allocate), and members are decoded only when their declared sizes add up to at most
// 16 KB, only archives that list at most 1,024 members are opened and only the first 64
// members are extracted: instrumented for fuzzing, the decoder runs at well under a
// megabyte a second and the table reader at a few, and each input should take about a
// millisecond.
//
// Beyond "no crash", every extraction is checked against the engine's promises: nothing
// is written outside the destination, a member that decoded and checked out leaves exactly
// one file of its size, a member that failed (or was only tested) changes no file, no
// temporary file stays behind and every handle is closed again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "decompressor/engine/archive.h"
#include "port/file_port.h"
#include "port/file_port_memory.h"

namespace {

const char kSeparator[] = "|MVVOL|";
const char kFirstVolume[] = "C:\\IN.MV";
const char kDestination[] = "C:\\OUT";
constexpr int64_t kMaxDecodedBytes = 16 << 10;
constexpr unsigned kMaxListed = 1024;  // a table of 65,535 members costs 50 ms to read
constexpr int kMaxExtracted = 64;

int g_cantOpenDestination;

uint16_t OnError(uint16_t code, const char* const*)
{
    if (code == CANTOPENDST)
        g_cantOpenDestination++;
    return 0;  // a missing volume is not retried
}

std::string Upper(const std::string& s)
{
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return u;
}

bool InsideDestination(const std::string& path)
{
    std::string prefix = Upper(kDestination) + "\\";
    return Upper(path).compare(0, prefix.size(), prefix) == 0;
}

// Files by folded path, with their generation.
std::map<std::string, MemPortEntry> Files()
{
    std::map<std::string, MemPortEntry> files;
    for (auto& e : MemPortList())
        if (!e.directory)
            files[Upper(e.path)] = e;
    return files;
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_archive: %s\n", what);
        abort();
    }
}

int PutVolumes(const uint8_t* data, size_t size)
{
    const size_t sepLength = sizeof kSeparator - 1;
    int volume = 1;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end + sepLength <= size && memcmp(data + end, kSeparator, sepLength) != 0)
            end++;
        bool last = end + sepLength > size;
        if (last)
            end = size;
        char path[32];
        if (volume == 1)
            snprintf(path, sizeof path, "%s", kFirstVolume);
        else
            snprintf(path, sizeof path, "C:\\IN.%03d", volume);
        MemPortPutFile(path, data + start, end - start);
        if (last)
            return volume;
        start = end + sepLength;
        volume++;
    }
}

// One extraction (or test) of member i, and what it may have done to the files.
void ExtractAndCheck(int i, const MemberInfo& m, std::map<std::string, MemPortEntry>* files)
{
    bool testOnly = i % 3 == 2;
    g_cantOpenDestination = 0;
    uint16_t r = testOnly ? ArchiveTest(i) : ArchiveExtract(i, kDestination, (uint16_t)(i & 1));
    auto after = Files();
    int changed = 0;
    for (auto& [path, e] : after) {
        auto before = files->find(path);
        if (before != files->end() && before->second.generation == e.generation)
            continue;
        Check(InsideDestination(e.path), "a file was written outside the destination");
        Check(e.size == (size_t)(m.size > 0 ? m.size : 0),
              "an extracted file does not have the member's size");
        changed++;
    }
    for (auto& [path, e] : *files)
        Check(after.count(path) == 1, "a file the engine did not make was removed");
    bool wrote = r == SUCCESS && !testOnly && g_cantOpenDestination == 0;
    Check(changed == (wrote ? 1 : 0), wrote ? "a member that checked out left no single file"
                                            : "a member that was not written changed a file");
    *files = after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 6 && (unsigned)(data[4] | data[5] << 8) > kMaxListed)
        return 0;
    MemPortReset();
    PortMakeDirectory(kDestination);
    PutVolumes(data, size);

    ArchiveOpen(kFirstVolume, OnError, nullptr, nullptr);
    if (ArchiveGetStatus() == SUCCESS) {
        int count = ArchiveGetMemberCount();
        int64_t total = 0;
        for (int i = 0; i < count; i++) {
            MemberInfo m;
            Check(ArchiveGetMember(i, &m) == SUCCESS, "a listed member cannot be read");
            total += m.size > 0 ? m.size : 0;
        }
        if (total <= kMaxDecodedBytes) {
            auto files = Files();
            for (int i = 0; i < count && i < kMaxExtracted; i++) {
                MemberInfo m;
                ArchiveGetMember(i, &m);
                ExtractAndCheck(i, m, &files);
                if (ArchiveGetNextIndex() != i + 1)
                    break;
            }
        }
    }
    ArchiveClose();
    Check(MemPortOpenHandles() == 0, "a handle was left open");
    return 0;
}
