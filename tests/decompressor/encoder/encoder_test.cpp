// The streaming encoder against the engine: data fed in pieces of any size, over several
// windows, volume sizes and both ways of choosing symbols, decode bit-identically; the
// densest way is denser; the volume split stops where the continuation numbers end.
#include <random>

#include "tests/decompressor/engine/test_support.h"

namespace {

class EncoderRoundTrip : public EngineTest {
protected:
    // Encodes the members with the streaming encoder, feeding each in random pieces.
    Bytes EncodeInPieces(const std::vector<MvMember>& members, unsigned windowBits, uint32_t seed,
                         const MvEncoderOptions& options)
    {
        std::vector<MvHeaderEntry> entries;
        for (const MvMember& m : members)
            entries.push_back({m.name, m.comment, (int32_t)m.data.size(), m.date, m.time});
        Bytes archive = MvWriteHeader(entries, windowBits);
        MvEncoder encoder(windowBits, options);
        std::mt19937 random(seed);
        for (const MvMember& m : members) {
            encoder.BeginMember(m.data.size());
            for (size_t at = 0; at < m.data.size();) {
                size_t piece = std::min<size_t>(m.data.size() - at, 1 + random() % 70000);
                encoder.Write(m.data.data() + at, piece);
                at += piece;
                // The caller takes the coded bytes as they come.
                Bytes& out = encoder.Output();
                archive.insert(archive.end(), out.begin(), out.end());
                out.clear();
            }
            encoder.EndMember();
        }
        encoder.Finish();
        archive.insert(archive.end(), encoder.Output().begin(), encoder.Output().end());
        return archive;
    }
};

TEST_F(EncoderRoundTrip, PiecesWindowsAndVolumesDecodeBitIdentically)
{
    struct Case {
        unsigned windowBits;
        uint32_t volumeSize;  // 0: one volume
        size_t textSize;      // beyond the window plus the input room, the buffer slides
        bool best;
    } cases[] = {{10, 0, 600000, false},     {12, 4000, 600000, false},   {16, 0, 600000, false},
                 {16, 65536, 400000, false}, {21, 100000, 300000, false}, {10, 0, 600000, true},
                 {16, 5000, 400000, true},   {21, 0, 300000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("window bits " + std::to_string(c.windowBits) + ", volumes of " +
                     std::to_string(c.volumeSize) + (c.best ? ", best" : ""));
        std::vector<MvMember> members(5);
        members[0].name = "text.txt";
        members[0].data = TextData(c.textSize, c.windowBits);
        members[1].name = "sub\\noise.bin";
        members[1].data = NoiseData(150000, c.windowBits);
        members[2].name = "empty";
        members[3].name = "again.txt";  // matches reach back into earlier members
        members[3].data = Bytes(members[0].data.end() - 5000, members[0].data.end());
        members[4].name = "mixed.bin";
        for (int k = 0; k < 40; k++) {
            Bytes part = k % 2 ? NoiseData(3000, k) : TextData(7000, k);
            members[4].data.insert(members[4].data.end(), part.begin(), part.end());
        }
        Bytes archive = EncodeInPieces(members, c.windowBits, c.windowBits,
                                       c.best ? MvEncoderOptions::Best() : MvEncoderOptions());
        std::vector<Bytes> volumes =
            c.volumeSize ? MvSplitVolumes(archive, c.volumeSize) : std::vector<Bytes>{archive};
        ASSERT_FALSE(volumes.empty());
        std::string name = "w" + std::to_string(c.windowBits) + "v" + std::to_string(c.volumeSize) +
                           (c.best ? "b" : "");
        for (size_t v = 0; v < volumes.size(); v++)
            WriteFile(v == 0 ? Path(name + ".mv")
                             : MvVolumePath(Path(name + ".mv"), (unsigned)v + 1),
                      volumes[v]);
        ASSERT_EQ(Open(name + ".mv"), SUCCESS);
        for (int i = 0; i < ArchiveGetMemberCount(); i++)
            ASSERT_EQ(ArchiveExtract(i, Win(Path(name)).c_str(), 1), SUCCESS) << members[i].name;
        ArchiveClose();
        for (const MvMember& m : members) {
            std::string native = m.name;
            std::replace(native.begin(), native.end(), '\\', '/');
            Bytes got;
            ASSERT_TRUE(ReadFile(Path(name + "/" + native), &got)) << m.name;
            EXPECT_TRUE(got == m.data) << m.name;
        }
    }
}

// The priced choice of symbols is denser than the quick one on data with repeats, and
// hardly larger on data without (both write literals, with the odd short match). With a
// small window the densest setting's match finder moves its stored positions down several
// times, and must find as much after each move. Its trees find a repeat that no chain
// reaches.
// Two letters at random, a stretch of them, and the first stretch again: every three bytes
// are one of eight, so the hash chains hold only the latest few thousand positions, and only
// the trees, ordered by content, reach the repeat.
Bytes RepeatBehindCommonPrefixes(size_t repeated, size_t between, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes first(repeated), gap(between);
    for (Bytes* part : {&first, &gap})
        for (uint8_t& b : *part)
            b = random() & 1 ? 'a' : 'b';
    Bytes data = first;
    data.insert(data.end(), gap.begin(), gap.end());
    data.insert(data.end(), first.begin(), first.end());
    return data;
}

TEST(EncoderBest, SmallerThanTheDefault)
{
    struct Case {
        const char* what;
        unsigned windowBits;
        Bytes data;
        double atMost;  // best size / default size
    } cases[] = {{"text", 21, TextData(500000, 7), 0.97},
                 {"noise", 21, NoiseData(100000, 7), 1.001},
                 {"text, small window", 12, TextData(3000000, 12), 0.97},
                 {"a repeat only the trees find", 16, RepeatBehindCommonPrefixes(30000, 3000, 5),
                  0.8}};
    for (const Case& c : cases) {
        std::vector<MvMember> members(1);
        members[0].name = "m";
        members[0].data = c.data;
        Bytes quick, best;
        std::string error;
        ASSERT_TRUE(MvEncodeArchive(members, c.windowBits, &quick, &error));
        ASSERT_TRUE(
            MvEncodeArchive(members, c.windowBits, &best, &error, MvEncoderOptions::Best()));
        EXPECT_LE((double)best.size(), c.atMost * (double)quick.size())
            << c.what << ": " << best.size() << " against " << quick.size();
    }
}

// Every distance a position model reaches lies in its slot's span: the slot's base plus
// the values of its extra bits.
TEST(EncoderSlots, EveryDistanceFallsInItsSlot)
{
    for (unsigned windowBits : {10u, 16u, 21u}) {
        MvStreamWriter writer(windowBits);
        for (int model : {MODEL_POS3, MODEL_POS4, MODEL_POS5}) {
            uint32_t most = writer.MaxDistance(model);
            for (uint32_t d = 1; d <= most; d++) {
                unsigned slot = writer.SlotOf(model, d);
                uint32_t offset = d - 1 - g_tables.slotBase[slot];
                ASSERT_TRUE(d - 1 >= g_tables.slotBase[slot] &&
                            offset < (1u << g_tables.slotExtra[slot]))
                    << "window bits " << windowBits << ", model " << model << ", distance " << d
                    << ", slot " << slot;
            }
        }
    }
}

TEST(EncoderVolumes, NoMoreThan65535VolumesAreWritten)
{
    // Volumes of 3 bytes: the first holds 3 archive bytes, each continuation its number
    // and 1 byte, so 65,535 volumes hold 65,537 bytes.
    struct Count : MvVolumeSink {
        unsigned started = 0, lastNumber = 0;
        bool StartVolume(unsigned, std::string*) override
        {
            started++;
            return true;
        }
        bool Put(const uint8_t* data, size_t n, std::string*) override
        {
            if (started > 1 && n == 2)
                lastNumber = data[0] | data[1] << 8;
            return true;
        }
    } sink;
    MvVolumeSplitter splitter(3, &sink);
    Bytes archive(65537, 0x55);
    std::string error;
    ASSERT_TRUE(splitter.Write(archive.data(), archive.size(), &error)) << error;
    EXPECT_EQ(sink.started, 65535u);
    EXPECT_EQ(sink.lastNumber, 65535u);
    uint8_t more = 0;
    EXPECT_FALSE(splitter.Write(&more, 1, &error));
    EXPECT_NE(error.find("65,535 volumes"), std::string::npos) << error;
    EXPECT_EQ(sink.started, 65535u);  // no volume numbered 0 was begun

    EXPECT_EQ(MvMinimumVolumes(65537, 3), 65535u);
    EXPECT_EQ(MvMinimumVolumes(65538, 3), 65536u);
    EXPECT_EQ(MvSplitVolumes(Bytes(65537, 1), 3).size(), 65535u);
    EXPECT_TRUE(MvSplitVolumes(Bytes(65538, 1), 3).empty());
}

}  // namespace
