// Shared helpers of the engine tests: a scratch directory, files, archives made with the
// encoder, and callbacks that record what the engine tells its host.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decompressor/encoder/mvenc.h"
#include "decompressor/engine/archive.h"

using Bytes = std::vector<uint8_t>;

inline std::string Win(const std::string& native)
{
    std::string w = native;
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return w;
}

inline void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)data.data(), (std::streamsize)data.size());
}

inline bool ReadFile(const std::string& path, Bytes* data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline bool Exists(const std::string& path)
{
    std::ifstream in(path);
    return (bool)in;
}

// Deterministic data: text-like or noise.
inline Bytes TextData(size_t n, uint32_t seed)
{
    static const char* words[] = {"archive ", "window ",  "member ",    "the ",
                                  "of ",      "decoder ", "volume\r\n", "match ",
                                  "literal ", "model ",   "0x4000, "};
    Bytes out;
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < n) {
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 11];
        while (*w && out.size() < n)
            out.push_back((uint8_t)*w++);
    }
    return out;
}

inline Bytes NoiseData(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed | 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (uint8_t)x;
    }
    return out;
}

// What the engine reported through its callbacks.
struct Recorder {
    std::vector<uint16_t> errors;
    std::vector<std::string> notFoundPaths;
    std::vector<std::pair<uint16_t, std::string>> statuses;
    int yields = 0;
    int stopAtYield = -1;  // the yield call (counted from 1) that answers stop
    std::function<uint16_t(const char*)> onNotFound;  // default: give up
    std::function<void(uint16_t kind)> onStatus;      // runs inside the engine's call
};
extern Recorder g_rec;

uint16_t RecordError(uint16_t code, const char* const* path);
void RecordStatus(uint16_t kind, const char* name);
uint16_t RecordYield(void);

// A scratch directory per test, removed afterwards; engine closed before and after.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Writes the archive (or its volumes) and opens it.
    uint16_t OpenBytes(const Bytes& archive, const std::string& name = "a.mv");
    uint16_t Open(const std::string& name);
    std::string dir_;
};

Bytes EncodeMembers(const std::vector<MvMember>& members, unsigned windowBits,
                    const MvEncoderOptions& options = MvEncoderOptions());
// An archive of hand-made members: a header for `entries`, then the stream that `write`
// produces.
Bytes Craft(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
            const std::function<void(MvStreamWriter&)>& write, uint64_t* usedBits = nullptr);
