// Continuation volumes and the exact moments at which the input reads on.
#include <algorithm>
#include <filesystem>

#include "tests/decompressor/engine/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

class EngineVolume : public EngineTest {
protected:
    // Writes the volumes as base.mv, base.002, ...
    void WriteVolumes(const std::vector<Bytes>& volumes, const std::string& base = "a")
    {
        for (size_t v = 0; v < volumes.size(); v++)
            WriteFile(v == 0 ? Path(base + ".mv")
                             : MvVolumePath(Path(base + ".mv"), (unsigned)v + 1),
                      volumes[v]);
    }
    uint16_t ExtractAll()
    {
        for (int i = 0; i < ArchiveGetMemberCount(); i++) {
            uint16_t r = ArchiveExtract(i, Win(Path("out")).c_str(), 1);
            if (r != SUCCESS)
                return r;
        }
        return SUCCESS;
    }
    std::vector<MvMember> Sample()
    {
        std::vector<MvMember> m(3);
        m[0].name = "one.txt";
        m[0].data = TextData(30000, 3);
        m[1].name = "sub\\two.bin";
        m[1].data = NoiseData(5000, 4);
        m[2].name = "three.txt";
        m[2].data = TextData(20000, 5);
        return m;
    }
    void ExpectExtracted(const std::vector<MvMember>& members)
    {
        for (const MvMember& m : members) {
            std::string native = m.name;
            for (char& c : native)
                if (c == '\\')
                    c = '/';
            Bytes got;
            ASSERT_TRUE(ReadFile(Path("out/" + native), &got)) << m.name;
            EXPECT_EQ(got, m.data) << m.name;
        }
    }
};

TEST_F(EngineVolume, SplitAnywhereIncludingVolumesThatHoldOnlyTheirNumber)
{
    std::vector<MvMember> members = Sample();
    Bytes archive = EncodeMembers(members, 12);
    // Cut inside the header, inside the table, and in the stream, with an empty volume.
    std::vector<Bytes> volumes;
    size_t cuts[] = {5, 40, 40, 3000, archive.size()};
    size_t at = 0;
    for (size_t cut : cuts) {
        Bytes v;
        if (!volumes.empty())
            v = {(uint8_t)(volumes.size() + 1), 0};
        v.insert(v.end(), archive.begin() + (ptrdiff_t)at, archive.begin() + (ptrdiff_t)cut);
        volumes.push_back(v);
        at = cut;
    }
    ASSERT_EQ(volumes[2].size(), 2u);  // only its number
    WriteVolumes(volumes);
    ASSERT_EQ(Open("a.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), SUCCESS);
    ExpectExtracted(members);
    EXPECT_TRUE(g_rec.notFoundPaths.empty());
    char path[512];
    ASSERT_EQ(ArchiveGetPath(path, sizeof path), 1);
    EXPECT_EQ(std::string(path), Win(Path("a.005")));
    EXPECT_EQ(ArchiveGetPath(path, 4), 0);
    EXPECT_EQ(std::string(path).size(), 3u);
}

TEST_F(EngineVolume, EncoderVolumesOfAGivenSize)
{
    std::vector<MvMember> members = Sample();
    std::vector<Bytes> volumes = MvSplitVolumes(EncodeMembers(members, 16), 2048);
    ASSERT_GE(volumes.size(), 3u);
    for (const Bytes& v : volumes)
        EXPECT_LE(v.size(), 2048u);
    WriteVolumes(volumes);
    ASSERT_EQ(Open("a.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), SUCCESS);
    ExpectExtracted(members);
    EXPECT_TRUE(g_rec.notFoundPaths.empty());
}

TEST_F(EngineVolume, NamesWithoutExtensionAndFourDigitNumbers)
{
    std::vector<MvMember> members(1);
    members[0].name = "x";
    members[0].data = TextData(3000, 6);
    Bytes archive = EncodeMembers(members, 10);
    // The first volume has no extension; volumes 2 to 999 hold nothing but their number.
    WriteFile(Path("plain"), Bytes(archive.begin(), archive.begin() + 20));
    for (unsigned v = 2; v <= 999; v++)
        WriteFile(MvVolumePath(Path("plain"), v), {(uint8_t)v, (uint8_t)(v >> 8)});
    Bytes last = {1000 & 255, 1000 >> 8};
    last.insert(last.end(), archive.begin() + 20, archive.end());
    WriteFile(Path("plain.1000"), last);
    ASSERT_TRUE(Exists(Path("plain.002")));
    ASSERT_EQ(Open("plain"), SUCCESS);
    EXPECT_EQ(ArchiveExtract(0, Win(Path("out")).c_str(), 1), SUCCESS);
    Bytes got;
    ASSERT_TRUE(ReadFile(Path("out/x"), &got));
    EXPECT_EQ(got, members[0].data);
}

TEST_F(EngineVolume, BrokenContinuationVolumes)
{
    std::vector<MvMember> members = Sample();
    Bytes archive = EncodeMembers(members, 12);
    size_t cut = archive.size() / 2;
    Bytes first(archive.begin(), archive.begin() + (ptrdiff_t)cut);
    Bytes rest(archive.begin() + (ptrdiff_t)cut, archive.end());
    struct {
        Bytes second;
        uint16_t want;
    } cases[] = {{{3, 0}, CORRUPTFILE},  // wrong number
                 {{2}, CANTREADSRC},     // shorter than its number
                 {{}, CANTREADSRC}};
    for (auto& c : cases) {
        Bytes second = c.second;
        if (second.size() == 2)
            second.insert(second.end(), rest.begin(), rest.end());
        WriteVolumes({first, second});
        g_rec = Recorder();
        ASSERT_EQ(Open("a.mv"), SUCCESS);
        // A member that ends before the decoder's next look at the input fails its
        // checksum on the zeros that follow the failure; the failure itself comes next.
        uint16_t r = SUCCESS;
        for (int i = 0; i < ArchiveGetMemberCount() && (r == SUCCESS || r == CHECKSUM_FAILURE); i++)
            r = ArchiveExtract(i, Win(Path("out")).c_str(), 1);
        EXPECT_EQ(r, c.want);
        EXPECT_EQ(std::count(g_rec.errors.begin(), g_rec.errors.end(), c.want), 2)
            << "once by the input, once by the extraction";
        ArchiveClose();
    }
}

TEST_F(EngineVolume, MissingVolumeIsOfferedUntilTheHostGivesUp)
{
    // One long member: the volume runs out far from its end, so the decoder meets the
    // failure at one of its frequent looks at the input (every 765 bytes with this window).
    std::vector<MvMember> members(1);
    members[0].name = "long.bin";
    members[0].data = NoiseData(30000, 8);
    std::vector<Bytes> volumes = MvSplitVolumes(EncodeMembers(members, 10), 4000);
    ASSERT_GE(volumes.size(), 3u);
    WriteVolumes(volumes);
    std::filesystem::create_directory(Path("elsewhere"));
    for (unsigned v = 2; v <= volumes.size(); v++) {
        std::string name = MvVolumePath("a.mv", v);
        std::filesystem::rename(Path(name), Path("elsewhere/" + name));
    }

    // Three retries in place, then give up: CANTOPENSRC once, and no read is tried.
    int asked = 0;
    g_rec.onNotFound = [&](const char*) -> uint16_t { return ++asked <= 3; };
    ASSERT_EQ(Open("a.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), CANTOPENSRC);
    EXPECT_EQ(asked, 4) << ::testing::PrintToString(g_rec.notFoundPaths);
    EXPECT_EQ(std::count(g_rec.errors.begin(), g_rec.errors.end(), CANTOPENSRC), 2);
    int opening = 0;
    for (auto& s : g_rec.statuses)
        opening += s.first == STATUS_OPENING && s.second == "a.002";
    EXPECT_EQ(opening, 1);  // retries don't announce the volume again
    ArchiveClose();

    // The host moves the path to where the volume is: the rest follows from there.
    g_rec = Recorder();
    g_rec.onNotFound = [&](const char*) -> uint16_t {
        ArchiveSetDirectory(Win(Path("elsewhere")).c_str());
        return 1;
    };
    ASSERT_EQ(Open("a.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), SUCCESS);
    ExpectExtracted(members);
    EXPECT_EQ(g_rec.notFoundPaths.size(), 1u);
}

TEST_F(EngineVolume, SetInAFolderWithBlanksAndDotsReadsBack)
{
    // Blanks are ordinary in folder names, and a dot in a folder name is no extension.
    std::vector<MvMember> members = Sample();
    Bytes archive = EncodeMembers(members, 12);
    std::vector<Bytes> volumes = MvSplitVolumes(archive, (uint32_t)archive.size() / 3 + 2);
    ASSERT_EQ(volumes.size(), 3u);
    std::filesystem::create_directories(Path("My Downloads/app-1.2"));
    WriteVolumes(volumes, "My Downloads/app-1.2/set");
    ASSERT_EQ(Open("My Downloads/app-1.2/set.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), SUCCESS);
    ExpectExtracted(members);
    EXPECT_TRUE(g_rec.notFoundPaths.empty()) << ::testing::PrintToString(g_rec.notFoundPaths);
    std::vector<std::string> opened;
    for (auto& s : g_rec.statuses)
        if (s.first == STATUS_OPENING)
            opened.push_back(s.second);
    EXPECT_EQ(opened, (std::vector<std::string>{"set.mv", "set.002", "set.003"}));
    ArchiveClose();

    // Moved to another folder with a blank: the host's new directory keeps the volume name.
    std::filesystem::create_directories(Path("New Place"));
    for (unsigned v = 2; v <= 3; v++)
        std::filesystem::rename(MvVolumePath(Path("My Downloads/app-1.2/set.mv"), v),
                                MvVolumePath(Path("New Place/set.mv"), v));
    std::filesystem::remove_all(Path("out"));
    g_rec = Recorder();
    g_rec.onNotFound = [&](const char*) -> uint16_t {
        ArchiveSetDirectory(Win(Path("New Place")).c_str());
        return g_rec.notFoundPaths.size() == 1;  // one retry only
    };
    ASSERT_EQ(Open("My Downloads/app-1.2/set.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), SUCCESS);
    ExpectExtracted(members);
    EXPECT_EQ(g_rec.notFoundPaths,
              std::vector<std::string>{Win(Path("My Downloads/app-1.2/set.002"))});
}

#ifdef _WIN32
TEST_F(EngineVolume, VolumeStillBeingWrittenIsOfferedAsMissing)
{
    // Another program still copies volume 2: the engine does not read it half-made but
    // offers it as missing; once the copy is done, the retry reads it.
    std::vector<MvMember> members = Sample();
    Bytes archive = EncodeMembers(members, 12);
    WriteVolumes(MvSplitVolumes(archive, (uint32_t)archive.size() / 2 + 2));
    HANDLE writer =
        CreateFileA(Win(Path("a.002")).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    g_rec.onNotFound = [&](const char*) -> uint16_t {
        if (writer == INVALID_HANDLE_VALUE)
            return 0;
        CloseHandle(writer);
        writer = INVALID_HANDLE_VALUE;
        return 1;
    };
    ASSERT_EQ(Open("a.mv"), SUCCESS);
    EXPECT_EQ(ExtractAll(), SUCCESS);
    ExpectExtracted(members);
    EXPECT_EQ(g_rec.notFoundPaths, std::vector<std::string>{Win(Path("a.002"))});
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
}
#endif

TEST_F(EngineVolume, LastBitOfTheLastVolumeStillFetchesOneMore)
{
    // Find a member whose stream ends on a byte boundary, then drop the padding byte: the
    // input looks for a next volume after the last checksum bit, yet the member checks out.
    for (size_t n = 1; n < 200; n++) {
        Bytes data = TextData(n, 7);
        uint64_t used = 0;
        Bytes archive = Craft(
            {{"m", "", (int32_t)n, 0, 0}}, 10,
            [&](MvStreamWriter& w) {
                for (uint8_t b : data)
                    w.Literal(b);
                w.Checksum(MvChecksum(data.data(), data.size()));
            },
            &used);
        if (used % 8 != 0)
            continue;
        archive.pop_back();
        ASSERT_EQ(OpenBytes(archive), SUCCESS);
        EXPECT_TRUE(g_rec.notFoundPaths.empty());
        EXPECT_EQ(ArchiveExtract(0, Win(Path("out")).c_str(), 1), SUCCESS);
        EXPECT_EQ(g_rec.notFoundPaths.size(), 1u);
        Bytes got;
        ASSERT_TRUE(ReadFile(Path("out/m"), &got));
        EXPECT_EQ(got, data);
        return;
    }
    FAIL() << "no stream ended on a byte boundary";
}

TEST_F(EngineVolume, SetDirectoryKeepsTheFileName)
{
    ASSERT_EQ(OpenBytes(EncodeMembers({}, 10), "arc.mv"), SUCCESS);
    char path[512];
    struct {
        const char* dir;
        const char* want;
    } cases[] = {{"c:\\new", "c:\\new\\arc.mv"}, {"d:\\x\\", "d:\\x\\arc.mv"}, {"", "arc.mv"}};
    for (auto c : cases) {
        ArchiveSetDirectory(c.dir);
        ArchiveGetPath(path, sizeof path);
        EXPECT_STREQ(path, c.want);
    }
}

}  // namespace
