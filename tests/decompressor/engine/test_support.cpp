/*
 * Backs the engine tests: the three callbacks append all the engine reports to the global g_rec,
 * the fixture gives each test a fresh recorder and a scratch directory with the engine closed, and
 * helpers write archives there and open them by backslash path.
 */
#include "tests/decompressor/engine/test_support.h"

#include <filesystem>
#include <random>

Recorder g_rec;

uint16_t RecordError(uint16_t code, const char* const* path)
{
    g_rec.errors.push_back(code);
    if (code == ARCERR_ARCHIVE_NOT_FOUND) {
        // The path arrives by address; with no onNotFound set the answer is 0, which gives up.
        g_rec.notFoundPaths.push_back(*path);
        return g_rec.onNotFound ? g_rec.onNotFound(*path) : 0;
    }
    return 0;
}

void RecordStatus(uint16_t kind, const char* name)
{
    g_rec.statuses.emplace_back(kind, name ? name : "(null)");
    if (g_rec.onStatus)
        g_rec.onStatus(kind);
}

uint16_t RecordYield(void)
{
    g_rec.yields++;
    // Answers 0 (stop) only on the call whose count equals stopAtYield, e.g. 3 gives 1, 1, 0, 1;
    // the default -1 never matches.
    return g_rec.yields != g_rec.stopAtYield;
}

void EngineTest::SetUp()
{
    ArchiveClose();
    g_rec = Recorder();
    static std::random_device random;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // Random names may clash; create_directory returns false for an existing one, so up to 100
    // names are tried.
    for (int attempt = 0; dir_.empty() && attempt < 100; attempt++) {
        std::filesystem::path p = base / ("mvengine-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec))
            dir_ = p.string();
    }
    ASSERT_FALSE(dir_.empty());
}

void EngineTest::TearDown()
{
    ArchiveClose();
    std::filesystem::remove_all(dir_);
}

uint16_t EngineTest::OpenBytes(const Bytes& archive, const std::string& name)
{
    WriteFile(Path(name), archive);
    return Open(name);
}

uint16_t EngineTest::Open(const std::string& name)
{
    ArchiveOpen(Win(Path(name)).c_str(), RecordError, RecordStatus, RecordYield);
    return ArchiveGetStatus();
}

Bytes EncodeMembers(const std::vector<MvMember>& members, unsigned windowBits,
                    const MvEncoderOptions& options)
{
    Bytes out;
    std::string error;
    EXPECT_TRUE(MvEncodeArchive(members, windowBits, &out, &error, options)) << error;
    return out;
}

Bytes Craft(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
            const std::function<void(MvStreamWriter&)>& write, uint64_t* usedBits)
{
    Bytes out = MvWriteHeader(entries, windowBits);
    MvStreamWriter w(windowBits);
    write(w);
    Bytes stream = w.Finish(usedBits);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}
