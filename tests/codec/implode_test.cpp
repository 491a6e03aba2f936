// The implode codec: our encoder and decoder against each other, against a stream whose
// content is known, and against broken input.
#include <gtest/gtest.h>

#include "tests/codec/codec_util.h"

namespace {

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> Samples()
{
    Bytes text = TextData(150000);
    Bytes binary = BinaryData(150000);
    Bytes mixed = text;
    mixed.insert(mixed.end(), binary.begin(), binary.end());
    Bytes allBytes;
    for (int i = 0; i < 256 * 4; i++)
        allBytes.push_back((uint8_t)(i * 37));
    return {
        {"empty", {}},
        {"one byte", {'x'}},
        {"two bytes", {0, 0}},
        {"run of 5000 zeros", Bytes(5000, 0)},
        {"run of 519", Bytes(519, 'a')},
        {"all byte values", allBytes},
        {"text over 64 KB", text},
        {"binary over 64 KB", binary},
        {"mixed", mixed},
    };
}

TEST(Implode, RoundTripsEveryModeAndDictionary)
{
    for (const Sample& s : Samples())
        for (int mode : {IMPLODE_BINARY, IMPLODE_TEXT})
            for (unsigned dict : {1024u, 2048u, 4096u}) {
                Bytes packed = ImplodeBytes(s.data, mode, dict);
                ASSERT_GE(packed.size(), 4u);
                EXPECT_EQ(packed[0], mode);
                EXPECT_EQ(packed[1], dict == 1024 ? 4 : dict == 2048 ? 5 : 6);
                Bytes back;
                EXPECT_EQ(ExplodeBytes(packed, &back), EXPLODE_OK) << s.name;
                EXPECT_TRUE(back == s.data) << s.name << " mode " << mode << " dict " << dict;
            }
}

TEST(Implode, CallbacksThatMoveFewBytesAtATimeChangeNothing)
{
    Bytes data = TextData(20000);
    Bytes whole = ImplodeBytes(data, IMPLODE_TEXT, 2048);
    for (size_t chunk : {1, 3, 7, 4095}) {
        EXPECT_EQ(ImplodeBytes(data, IMPLODE_TEXT, 2048, chunk), whole) << chunk;
        Bytes back;
        EXPECT_EQ(ExplodeBytes(whole, &back, chunk), EXPLODE_OK) << chunk;
        EXPECT_TRUE(back == data) << chunk;
    }
}

TEST(Implode, FindsMatches)
{
    // Repetitive data must shrink far below its size; a literal-only encoder would not.
    Bytes text = TextData(100000);
    Bytes binary = BinaryData(100000);
    EXPECT_LT(ImplodeBytes(text, IMPLODE_TEXT, 4096).size(), text.size() * 45 / 100);
    EXPECT_LT(ImplodeBytes(binary, IMPLODE_BINARY, 4096).size(), binary.size() * 70 / 100);
    EXPECT_LT(ImplodeBytes(Bytes(100000, 0), IMPLODE_BINARY, 1024).size(), 1000u);
    // A larger dictionary finds at least as much.
    EXPECT_LE(ImplodeBytes(text, IMPLODE_TEXT, 4096).size(),
              ImplodeBytes(text, IMPLODE_TEXT, 1024).size());
}

TEST(Implode, RefusesUnknownModesAndDictionaries)
{
    Bytes in(10, 'a');
    MemoryStream s{&in};
    EXPECT_EQ(Implode(MemoryRead, MemoryWrite, &s, 2, 4096), IMPLODE_BAD_MODE);
    EXPECT_EQ(Implode(MemoryRead, MemoryWrite, &s, IMPLODE_TEXT, 8192), IMPLODE_BAD_DICTIONARY);
    EXPECT_EQ(Implode(MemoryRead, MemoryWrite, &s, IMPLODE_TEXT, 0), IMPLODE_BAD_DICTIONARY);
    EXPECT_TRUE(s.out.empty());
    // A write callback that takes less stops the encoder.
    auto refuse = [](const uint8_t*, unsigned, void*) -> unsigned { return 0; };
    EXPECT_EQ(Implode(MemoryRead, refuse, &s, IMPLODE_BINARY, 4096), IMPLODE_ABORTED);
}

TEST(Explode, DecodesAKnownStream)
{
    // A published example of the format: binary literals, dictionary 1024.
    Bytes stream = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8f, 0x80, 0x7f};
    Bytes out;
    ASSERT_EQ(ExplodeBytes(stream, &out), EXPLODE_OK);
    EXPECT_EQ(std::string(out.begin(), out.end()), "AIAIAIAIAIAIA");
}

TEST(Explode, ReportsBadInputByItsKind)
{
    Bytes good = ImplodeBytes(TextData(3000), IMPLODE_TEXT, 1024);
    Bytes badMode = good, badDict = good, badDict2 = good;
    badMode[0] = 2;
    badDict[1] = 7;
    badDict2[1] = 3;
    // Binary mode, dictionary 1024: the literal 'A', then a match of length 3 reaching 4
    // bytes back. Bits, first to last: 0, 'A' low bit first | 1, length 3 ("11"), distance
    // code 0 ("11"), low bits 3 (1100). The same with low bits 1 (1000) reaches 2 bytes
    // back, one byte before the start: the bound itself.
    Bytes tooFar = {0, 4, 0x82, 0xFE, 0x00};
    Bytes oneBefore = {0, 4, 0x82, 0x7E, 0x00};
    struct Case {
        const char* what;
        Bytes in;
        int result;
    } cases[] = {
        {"empty", {}, EXPLODE_ABORTED},
        {"header only", {0, 6}, EXPLODE_ABORTED},
        {"one byte", {1}, EXPLODE_ABORTED},
        {"mode 2", badMode, EXPLODE_BAD_MODE},
        {"dictionary 7", badDict, EXPLODE_BAD_DICTIONARY},
        {"dictionary 3", badDict2, EXPLODE_BAD_DICTIONARY},
        {"match before the start", tooFar, EXPLODE_BAD_DATA},
        {"match one byte before the start", oneBefore, EXPLODE_BAD_DATA},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(ExplodeBytes(c.in, &out), c.result) << c.what;
    }
}

TEST(Explode, TruncatedStreamsAbortAndWriteOnlyWhatWasDecoded)
{
    // Cut anywhere before the end code: the decoder says the input stopped early and
    // never hands out bytes made up from bits it did not read.
    Bytes data = BinaryData(40000);
    for (int mode : {IMPLODE_BINARY, IMPLODE_TEXT}) {
        Bytes packed = ImplodeBytes(data, mode, 4096);
        for (size_t cut = 0; cut < packed.size(); cut += packed.size() / 97 + 1) {
            Bytes part(packed.begin(), packed.begin() + (long)cut);
            Bytes out;
            EXPECT_EQ(ExplodeBytes(part, &out), EXPLODE_ABORTED) << cut;
            ASSERT_LE(out.size(), data.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << cut;
        }
        // The last byte holds the end code's last bits.
        Bytes part(packed.begin(), packed.end() - 1);
        Bytes out;
        EXPECT_EQ(ExplodeBytes(part, &out), EXPLODE_ABORTED);
    }
}

TEST(Explode, StateFitsTheWorkArea)
{
    // The decoder touches nothing outside the work area, wherever it starts: guard bytes
    // around it stay put.
    Bytes data = BinaryData(50000);
    Bytes packed = ImplodeBytes(data, IMPLODE_TEXT, 4096);
    for (size_t offset : {32, 33, 39}) {
        std::vector<uint8_t> area(EXPLODE_WORK_SIZE + 64, 0xA5);
        MemoryStream s{&packed};
        ASSERT_EQ(Explode(MemoryRead, MemoryWrite, area.data() + offset, &s), EXPLODE_OK);
        EXPECT_TRUE(s.out == data);
        for (size_t i = 0; i < offset; i++)
            EXPECT_EQ(area[i], 0xA5) << offset;
        for (size_t i = offset + EXPLODE_WORK_SIZE; i < area.size(); i++)
            EXPECT_EQ(area[i], 0xA5) << offset;
    }
}

}  // namespace
