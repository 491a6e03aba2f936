// The decode paths (scalar, SSE2, AVX2): each one the processor has is forced in turn and
// must give exactly the scalar path's results and files, on archives that exercise every
// model through many rescales and reorders (written under every encoder setting) and on
// every archive of the engine's corpus.
#include <algorithm>
#include <filesystem>
#include <map>

#include "decompressor/engine/engine_internal.h"
#include "tests/decompressor/engine/encoder_settings.h"
#include "tests/decompressor/engine/test_support.h"

namespace fs = std::filesystem;

namespace {

// What extracting every member of an archive gave: the result of each member and the
// files left on disk, with their contents.
struct Outcome {
    uint16_t openStatus = 0;
    std::vector<uint16_t> results;
    std::map<std::string, Bytes> files;
    bool operator==(const Outcome& o) const
    {
        return openStatus == o.openStatus && results == o.results && files == o.files;
    }
};

class EngineDecodePaths : public EngineTest {
protected:
    void TearDown() override
    {
        DecodeSetPath(DecodePathFastest());
        EngineTest::TearDown();
    }

    Outcome ExtractAll(const std::string& archive, DecodePath path)
    {
        EXPECT_TRUE(DecodeSetPath(path));
        std::string out = Path(std::string("out-") + DecodePathName(path));
        fs::remove_all(out);
        fs::create_directory(out);
        Outcome o;
        ArchiveOpen(Win(archive).c_str(), RecordError, RecordStatus, RecordYield);
        o.openStatus = ArchiveGetStatus();
        if (o.openStatus == SUCCESS)
            for (int i = 0; i < ArchiveGetMemberCount(); i++) {
                std::string dir = out + "/" + std::to_string(i);
                fs::create_directory(dir);
                o.results.push_back(ArchiveExtract(i, Win(dir).c_str(), 0));
            }
        ArchiveClose();
        for (auto& e : fs::recursive_directory_iterator(out))
            if (e.is_regular_file())
                ReadFile(e.path().string(), &o.files[fs::relative(e.path(), out).generic_string()]);
        return o;
    }

    // Every path the processor has against the scalar path; returns the scalar outcome.
    Outcome ExpectSameOnEveryPath(const std::string& archive)
    {
        Outcome scalar = ExtractAll(archive, DECODE_PATH_SCALAR);
        for (int p = DECODE_PATH_SCALAR + 1; p < DECODE_PATH_COUNT; p++) {
            if (DecodePathAvailable((DecodePath)p)) {
                EXPECT_TRUE(ExtractAll(archive, (DecodePath)p) == scalar)
                    << archive << ": " << DecodePathName((DecodePath)p) << " path";
            }
        }
        return scalar;
    }
};

// Structured binary: little-endian records with small counters and repeated fields, so
// that the literal models see skewed statistics unlike text.
Bytes RecordData(size_t n, uint32_t seed)
{
    Bytes out;
    uint32_t x = seed | 1;
    for (uint32_t k = 0; out.size() < n; k++) {
        x = x * 1664525u + 1013904223u;
        uint32_t fields[4] = {k, x >> 20, 0x00400000u + (k & 0xFF) * 16, x & 0x0F0F};
        for (uint32_t f : fields)
            for (int b = 0; b < 4; b++)
                out.push_back((uint8_t)(f >> (8 * b)));
    }
    out.resize(n);
    return out;
}

TEST_F(EngineDecodePaths, ThePathsAreThere)
{
    EXPECT_TRUE(DecodePathAvailable(DECODE_PATH_SCALAR));
#if defined(__x86_64__)
    EXPECT_TRUE(DecodePathAvailable(DECODE_PATH_SSE2));
    EXPECT_EQ(DecodePathAvailable(DECODE_PATH_AVX2), (bool)__builtin_cpu_supports("avx2"));
#endif
    EXPECT_EQ(DecodePathFastest(), DecodeGetPath());
    EXPECT_FALSE(DecodeSetPath(DECODE_PATH_COUNT));
}

TEST_F(EngineDecodePaths, MixedDataDecodesAlikeOnEveryPath)
{
    std::vector<MvMember> members(5);
    members[0].name = "text.txt";
    members[0].data = TextData(400000, 1);
    members[1].name = "records.bin";
    members[1].data = RecordData(300000, 2);
    members[2].name = "noise.bin";
    members[2].data = NoiseData(200000, 3);
    members[3].name = "mixed.bin";
    for (int k = 0; k < 40; k++) {
        Bytes piece = k % 3 == 0   ? TextData(3000, k)
                      : k % 3 == 1 ? RecordData(2000, k)
                                   : NoiseData(500, k);
        members[3].data.insert(members[3].data.end(), piece.begin(), piece.end());
    }
    members[4].name = "empty";
    std::vector<EncoderSetting> settings = EncoderSettings();
    settings.push_back({"default-w10", 10, MvEncoderOptions()});
    settings.push_back({"best-w10", 10, MvEncoderOptions::Best()});
    for (const EncoderSetting& s : settings) {
        std::string archive = Path(std::string(s.name) + ".mv");
        WriteFile(archive, EncodeMembers(members, s.windowBits, s.options));
        Outcome o = ExpectSameOnEveryPath(archive);
        // The scalar outcome is the right one, not merely a shared one.
        ASSERT_EQ(o.results, std::vector<uint16_t>(members.size(), SUCCESS)) << s.name;
        for (size_t i = 0; i < members.size(); i++)
            EXPECT_EQ(o.files[std::to_string(i) + "/" + members[i].name], members[i].data)
                << s.name;
    }
}

// Stream bits that no encoder wrote: registers out of their usual order, targets at or
// above a model's total, matches past a member's end and failed checksums.
TEST_F(EngineDecodePaths, NoiseDecodesAlikeOnEveryPath)
{
    for (uint32_t seed = 1; seed <= 6; seed++) {
        std::vector<MvHeaderEntry> entries(3);
        for (size_t i = 0; i < entries.size(); i++) {
            entries[i].name = "m" + std::to_string(i);
            entries[i].size = 20000 * (uint32_t)(i + 1);
        }
        std::string archive = Path("noise" + std::to_string(seed) + ".mv");
        Bytes bytes = MvWriteHeader(entries, 12 + seed);
        Bytes noise = NoiseData(100000, seed);
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        WriteFile(archive, bytes);
        ExpectSameOnEveryPath(archive);
    }
}

TEST_F(EngineDecodePaths, CorpusDecodesAlikeOnEveryPath)
{
    std::vector<std::string> archives;
    for (auto& e : fs::directory_iterator(ENGINE_CORPUS_DIR))
        archives.push_back(e.path().string());
    std::sort(archives.begin(), archives.end());
    ASSERT_GT(archives.size(), 100u);
    for (const std::string& a : archives)
        ExpectSameOnEveryPath(a);
}

}  // namespace
