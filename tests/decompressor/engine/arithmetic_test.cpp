// The arithmetic that every archive depends on: symbol search and increments, rescaling,
// normalisation, the checksum, and the longest repeat.
#include <map>
#include <random>

#include "decompressor/engine/engine_internal.h"
#include "tests/decompressor/engine/test_support.h"

namespace {

// Decoder registers set by hand; the bits after the code register come from `next`.
void SetDecoder(uint16_t low, uint16_t high, uint16_t code, uint64_t next = 0)
{
    g_engine.low = low;
    g_engine.high = high;
    g_engine.in.code = code;
    g_engine.in.bits = next;
    // All 64 bits of `next` count as available and are taken from its top bit down, which is why
    // Normalisation puts its next stream bit at bit 63.
    g_engine.in.avail = 64;
    g_engine.in.count = 0;
    g_engine.in.error = CANTREADSRC;  // past these bits only zeros, and no file is touched
}

// Returns the n+1 cumulative counts from cum[0], the model's total, down to cum[n], which is 0; a
// fresh 7-entry model gives 7, 6, … 0.
std::vector<uint16_t> Cums(const AdaptiveModel& m)
{
    std::vector<uint16_t> v;
    for (int i = 0; i <= m.n; i++)
        v.push_back(m.cum[i]);
    return v;
}

// A model over symbols 'a', 'b', … whose cumulative counts and reorder countdown are then
// overwritten, so a test can place it just below a rescale or a reorder.
AdaptiveModel ModelFrom(std::vector<uint16_t> cums, uint16_t countdown)
{
    AdaptiveModel m;
    ModelInit(&m, (uint16_t)(cums.size() - 1), 'a');
    for (size_t i = 0; i < cums.size(); i++)
        m.cum[i] = cums[i];
    m.reorderCountdown = countdown;
    return m;
}

// Entries run from the top of the code range down: the highest code falls to entry 0 and the
// lowest to entry 6, the last of a fresh 7-entry model.
TEST(EngineArithmetic, FreshSelectorDecodesByCodeRegister)
{
    struct {
        uint16_t code;
        uint16_t symbol;
    } cases[] = {{0, 6}, {0xFFFF, 0}};
    for (auto c : cases) {
        AdaptiveModel m;
        ModelInit(&m, 7, 0);
        SetDecoder(0, 0xFFFF, c.code);
        EXPECT_EQ(DecodeSymbol(&m), c.symbol) << c.code;
    }
}

TEST(EngineArithmetic, OneDecodeCountsEntriesUpToTheSymbol)
{
    AdaptiveModel m;
    ModelInit(&m, 7, 0);
    SetDecoder(0, 0xFFFF, 37449);  // target 4: entry 2
    EXPECT_EQ(DecodeSymbol(&m), 2);
    // Entry 2 gained 8, which raises cum[0] through cum[2] by 8 each: the fresh 7, 6, 5 become 15,
    // 14, 13, and the entries below stay.
    EXPECT_EQ(Cums(m), (std::vector<uint16_t>{15, 14, 13, 4, 3, 2, 1, 0}));
}

TEST(EngineArithmetic, HalvingKeepsEveryFrequencyAboveZero)
{
    // Each cumulative count halves, floored: 3805, 100 and 99 become 1902, 50 and 49, and the
    // countdown falls from 4 to 3 without a reorder.
    AdaptiveModel a = ModelFrom({3805, 100, 99, 0}, 4);
    ModelRescale(&a);
    EXPECT_EQ(Cums(a), (std::vector<uint16_t>{1902, 50, 49, 0}));
    EXPECT_EQ(a.reorderCountdown, 3);
    // Halving 3 and 2 would give 1 and 1, which leaves entry 1 a frequency of 0; the result 2, 1
    // keeps that frequency at 1.
    AdaptiveModel b = ModelFrom({3802, 3, 2, 0}, 4);
    ModelRescale(&b);
    EXPECT_EQ(Cums(b), (std::vector<uint16_t>{1901, 2, 1, 0}));
}

TEST(EngineArithmetic, ReorderSortsByFrequency)
{
    // The counts halve to 1902, 1500 and 5, which gives frequencies a 402, b 1495 and c 5; the
    // countdown reaches zero, so entries are sorted with the most frequent first, giving cums
    // 1902, 407, 5, and the countdown restarts at 50.
    AdaptiveModel m = ModelFrom({3804, 3000, 10, 0}, 1);  // symbols a, b, c
    ModelRescale(&m);
    EXPECT_EQ(Cums(m), (std::vector<uint16_t>{1902, 407, 5, 0}));
    EXPECT_EQ(m.sym[0], 'b');
    EXPECT_EQ(m.sym[1], 'a');
    EXPECT_EQ(m.sym[2], 'c');
    EXPECT_EQ(m.reorderCountdown, 50);
}

TEST(EngineArithmetic, RescaleOnlyAboveTheLimit)
{
    // Entry 0 decoded (code at the top): the total grows by 8 to 3800 or 3801.
    for (uint16_t start : {3792, 3793}) {
        AdaptiveModel m = ModelFrom({start, 1, 0}, 4);
        SetDecoder(0, 0xFFFF, 0xFFFF);
        DecodeSymbol(&m);
        // 3792 + 8 = 3800 stays as it is, while 3793 + 8 = 3801 exceeds the limit, halves to 1900
        // and takes one step off the countdown.
        bool rescaled = start + 8 > 3800;
        EXPECT_EQ(m.reorderCountdown, rescaled ? 3 : 4) << start;
        EXPECT_EQ(m.cum[0], rescaled ? (start + 8) / 2 : start + 8) << start;
    }
}

TEST(EngineArithmetic, Normalisation)
{
    // A one-symbol model leaves the range as it is, so only the normalisation acts.
    AdaptiveModel one;
    ModelInit(&one, 1, 0);
    // low 0x4000 and high 0xBFFF straddle the middle, so one step takes 0x4000 off all three
    // registers (the XOR in the expectation) and shifts them left: low becomes 0, high 0xFFFF, and
    // the code takes in the bit 1.
    SetDecoder(0x4000, 0xBFFF, 0x5A5A, 1ull << 63);  // next stream bit 1
    DecodeSymbol(&one);
    EXPECT_EQ(g_engine.low, 0);
    EXPECT_EQ(g_engine.high, 0xFFFF);
    EXPECT_EQ(g_engine.in.code, (uint16_t)(((0x5A5A ^ 0x4000) << 1) | 1));
    EXPECT_EQ(g_engine.in.avail, 63u);

    // low 0 and high 0x7FFF share a top bit of 0, so one shift drops it; high fills with a 1 and
    // the code with the next stream bit, here 0.
    SetDecoder(0x0000, 0x7FFF, 0x1234, 0);
    DecodeSymbol(&one);
    EXPECT_EQ(g_engine.low, 0);
    EXPECT_EQ(g_engine.high, 0xFFFF);
    EXPECT_EQ(g_engine.in.code, (uint16_t)(0x1234 << 1));
    EXPECT_EQ(g_engine.in.avail, 63u);  // exactly one shift
}

TEST(EngineArithmetic, ChecksumOfAbc)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The engine's update started from 0 and the test side's MvChecksum must agree on the same
    // bytes.
    EXPECT_EQ(MemberChecksumUpdate(0, abc, 3), 0x0246);
    EXPECT_EQ(MvChecksum(abc, 3), 0x0246);
}

TEST(EngineArithmetic, PositionModelSizes)
{
    struct {
        unsigned bits, p3, p4, p5;
    } cases[] = {{10, 20, 20, 20}, {12, 24, 24, 24}, {16, 24, 32, 32}, {18, 24, 36, 36},
                 {20, 24, 36, 40}, {21, 24, 36, 42}, {25, 24, 36, 42}, {0, 1, 1, 1}};
    // Each position model has twice the window bits as entries, capped at 24, 36 and 42 for POS3,
    // POS4 and POS5; 25 bits stay at the caps, and 0 bits gives one entry.
    for (auto c : cases) {
        AdaptiveModel models[MODEL_COUNT];
        ModelSetInit(models, c.bits);
        EXPECT_EQ(models[MODEL_POS3].n, c.p3) << c.bits;
        EXPECT_EQ(models[MODEL_POS4].n, c.p4) << c.bits;
        EXPECT_EQ(models[MODEL_POS5].n, c.p5) << c.bits;
    }
    EXPECT_EQ(g_tables.slotBase[41], 1572864u);
    // With the +5 added to a length-model match, the base 254 gives 259, the length the repeat
    // test below writes.
    EXPECT_EQ(g_tables.lengthBase[26], 254);
    EXPECT_EQ(g_tables.lengthBase[25], 222);
}

class EngineRepeat : public EngineTest {};

TEST_F(EngineRepeat, DistanceOneLength259RepeatsOneByte)
{
    Bytes want(260, 'q');
    Bytes archive = Craft({{"r.bin", "", 260, 0, 0}}, 12, [&](MvStreamWriter& w) {
        w.Literal('q');
        // Distance 1 copies the byte just written, and each copied byte becomes the source of the
        // next, so one literal plus 259 gives 260 'q's.
        w.Match(259, 1);
        w.Checksum(MvChecksum(want.data(), want.size()));
    });
    ASSERT_EQ(OpenBytes(archive), SUCCESS);
    ASSERT_EQ(ArchiveExtract(0, Win(dir_).c_str(), 1), SUCCESS);
    Bytes got;
    ASSERT_TRUE(ReadFile(Path("r.bin"), &got));
    EXPECT_EQ(got, want);
}

// The member loop keeps the decoder in registers and takes shortcuts (several shifts at
// once, a search without the division, a reciprocal). On arbitrary streams it must give
// exactly what the symbol-by-symbol rules give: DecodeSymbol and InputReadBits, the
// literal window copy and the flush points; and it calls the yield callback before the
// member and every 2048 selectors, counted on from member to member.
struct LoopOutcome {
    uint16_t result;
    Bytes written;
    uint16_t low, high, code;
    int selectors;
};

// Decodes one member with the single-step primitives into the window shared across members at pos,
// so matches can reach back into earlier members; returns the result, the bytes up to the last
// flush and the decoder registers.
LoopOutcome DecodeByTheRules(int32_t size, Bytes& window, uint32_t& pos)
{
    AdaptiveModel* models = g_engine.models;
    const uint32_t mask = (uint32_t)window.size() - 1;
    // Flush points fall every `keep` bytes of output, the window size minus the longest match of
    // 259; with 10 window bits that is 1024 − 259 = 765.
    const int64_t keep = (int64_t)window.size() - 259;
    int64_t remaining = size, threshold = remaining - keep;
    Bytes out;
    size_t flushed = 0;
    uint16_t result = SUCCESS;
    int selectors = 0;
    auto put = [&](uint8_t b) {
        window[pos] = b;
        out.push_back(b);
        pos = (pos + 1) & mask;
    };
    while (remaining > 0 && result == SUCCESS) {
        uint16_t selector = DecodeSymbol(&models[MODEL_SELECTOR]);
        selectors++;
        // Selectors 0–3 choose one of four literal models; 4 is a 3-byte match using POS3, 5 a
        // 4-byte match using POS4, and 6 reads its length from the length model and uses POS5.
        if (selector < 4) {
            remaining--;
            put((uint8_t)DecodeSymbol(&models[MODEL_LITERAL0 + selector]));
        } else {
            uint32_t length = selector == 4 ? 3 : 4;
            AdaptiveModel* positions = &models[selector == 4 ? MODEL_POS3 : MODEL_POS4];
            if (selector == 6) {
                uint16_t s = DecodeSymbol(&models[MODEL_LENGTH]);
                length = g_tables.lengthBase[s] + InputReadBits(g_tables.lengthExtra[s]) + 5;
                positions = &models[MODEL_POS5];
            }
            // A match may run past the member's end: remaining goes negative, the copy still runs
            // in full, the loop stops, and the member ends as CORRUPTFILE.
            remaining -= length;
            uint16_t slot = DecodeSymbol(positions);
            uint32_t src =
                pos - (g_tables.slotBase[slot] + InputReadBits(g_tables.slotExtra[slot]) + 1);
            for (uint32_t k = 0; k < length; k++, src++)
                put(window[src & mask]);
        }
        // At each flush point the input's error decides the outcome: on a failed read, the output
        // since the last flush is dropped; otherwise everything decoded so far counts as written.
        if (remaining <= threshold) {
            result = g_engine.in.error;
            if (result == SUCCESS)
                flushed = out.size();
            threshold = remaining - keep;
        }
    }
    if (result == SUCCESS && remaining < 0)
        result = CORRUPTFILE;
    if (result == SUCCESS) {
        flushed = out.size();
        if (InputReadBits(16) != MemberChecksumUpdate(0, out.data(), (uint32_t)out.size()))
            result = CHECKSUM_FAILURE;
    }
    // A checksum failure keeps all of its output, because `flushed` was set before the check.
    out.resize(flushed);
    return {result, out, g_engine.low, g_engine.high, g_engine.in.code, selectors};
}

class EngineLoop : public EngineTest {};

TEST_F(EngineLoop, MatchesTheSymbolBySymbolRules)
{
    std::mt19937 random(1994);
    std::map<uint16_t, int> seen;
    for (int round = 0; round < 120; round++) {
        unsigned bits = 10 + random() % 9;
        std::vector<MvMember> members(1 + random() % 4);
        std::vector<MvHeaderEntry> entries;
        for (size_t i = 0; i < members.size(); i++) {
            members[i].name = "m" + std::to_string(i);
            size_t n = random() % 20000;
            members[i].data =
                random() % 3 ? TextData(n, (uint32_t)random()) : NoiseData(n, (uint32_t)random());
            entries.push_back({members[i].name, "", (int32_t)n, 0, 0});
        }
        // A sound stream (whose code register meets the interval bounds exactly), then
        // from a few flipped bytes on whatever the decoder makes of the rest.
        Bytes archive = EncodeMembers(members, bits);
        // Flips start past the header, so they corrupt only the coded stream and never the member
        // table.
        size_t table = MvWriteHeader(entries, bits).size();
        for (int flips = (int)(random() % 3); flips > 0 && archive.size() > table; flips--)
            archive[table + random() % (archive.size() - table)] ^= (uint8_t)(1 + random() % 255);
        ASSERT_EQ(OpenBytes(archive), SUCCESS);
        std::vector<LoopOutcome> want;
        Bytes window((size_t)1 << bits, 0);
        uint32_t pos = 0;
        for (const MvHeaderEntry& e : entries)
            want.push_back(DecodeByTheRules(e.size, window, pos));
        ArchiveClose();

        ASSERT_EQ(Open("a.mv"), SUCCESS);
        for (size_t i = 0; i < entries.size(); i++) {
            PortHandle file = PortCreate(Win(Path("out")).c_str());
            int yields = g_rec.yields;
            uint16_t countdown = g_yieldCountdown;
            uint16_t result = DecodeMember(file, entries[i].size, STATUS_WRITING, "out");
            PortClose(file);
            Bytes written;
            ASSERT_TRUE(ReadFile(Path("out"), &written));
            seen[result]++;
            SCOPED_TRACE("round " + std::to_string(round) + " member " + std::to_string(i));
            ASSERT_EQ(result, want[i].result);
            ASSERT_EQ(written, want[i].written);
            ASSERT_EQ(g_engine.low, want[i].low);
            ASSERT_EQ(g_engine.high, want[i].high);
            ASSERT_EQ(g_engine.in.code, want[i].code);
            // One yield comes before the member, then one each time the carried countdown reaches
            // zero: a countdown of 5 with 2050 selectors gives 2 yields and leaves 3.
            int wantYields = 1;
            for (int k = 0; k < want[i].selectors; k++)
                if (--countdown == 0) {
                    wantYields++;
                    countdown = 2048;
                }
            ASSERT_EQ(g_rec.yields - yields, wantYields);
            ASSERT_EQ(g_yieldCountdown, countdown);
        }
        ArchiveClose();
    }
    // Sound members and every way a member can end early were met along the way.
    EXPECT_GT(seen[SUCCESS], 0);
    EXPECT_GT(seen[CHECKSUM_FAILURE], 0);
    EXPECT_GT(seen[CORRUPTFILE], 0);
    EXPECT_GT(seen[CANTOPENSRC], 0);
}

}  // namespace
