// The payload reader against payload files made byte by byte, so that malformed ones can
// be made as easily as good ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "setup/core/formats/payload.h"
#include "setup/core/formats/payload_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The defaults let a test set only the stamps it checks: attributes 0x20, dosTime 0x6000, dosDate
// 0x1CE1 and time 776000000.
struct Member {
    std::string name;
    Bytes data;
    uint16_t attributes = 0x20, dosTime = 0x6000, dosDate = 0x1CE1;
    uint32_t time = 776000000;
};

void Append(Bytes& b, const void* p, size_t n)
{
    b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n);
}
// Writes v little-endian, low byte first, as the payload's count field is laid out.
void Append16(Bytes& b, uint16_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

// An image of imageSize bytes with the signature constant at signatureAt (or none when
// negative), then a payload with `count` in its count field (the directory always holds
// members.size() entries).
Bytes MakeFile(const std::vector<Member>& members, size_t imageSize = 2000, long signatureAt = 100,
               int count = -1)
{
    // The layout is the image in 'x' bytes, then the payload signature, a 2-byte count, one
    // encoded entry per member, a 4-byte separator of 0xFF bytes, and each member's data followed
    // by a separator. Fixed offsets in the tests below take the signature as 39 bytes.
    Bytes b(imageSize, 'x');
    if (signatureAt >= 0)
        std::memcpy(b.data() + signatureAt, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    Append(b, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    Append16(b, (uint16_t)(count < 0 ? (int)members.size() : count));
    for (const Member& m : members) {
        PayloadEntry e{};
        e.size = (uint32_t)m.data.size();
        // e was zero-initialized and at most size - 1 bytes are copied, so the name always stays
        // terminated and longer names are cut.
        std::strncpy(e.name, m.name.c_str(), sizeof e.name - 1);
        e.attributes = m.attributes;
        e.dosTime = m.dosTime;
        e.dosDate = m.dosDate;
        e.time = m.time;
        uint8_t raw[PAYLOAD_ENTRY_SIZE];
        PayloadEncodeEntry(&e, raw);
        Append(b, raw, sizeof raw);
    }
    const uint8_t sep[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    Append(b, sep, 4);
    for (const Member& m : members) {
        Append(b, m.data.data(), m.data.size());
        Append(b, sep, 4);
    }
    return b;
}

// Byte i is i * 7 + seed cut to 8 bits; for seed 2 that gives 2, 9, 16 and so on. Members with
// different seeds differ, so a mix-up between them shows.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(i * 7 + seed);
    return b;
}

class PayloadTest : public ::testing::Test {
protected:
    std::string path = "/tmp/payload_test_" + std::to_string(getpid()) + ".bin";
    PayloadReader reader;
    void Write(const Bytes& b)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    // Opens the member and reads 1000-byte pieces until PayloadRead returns 0. A missing member
    // gives the same empty result as an empty member.
    Bytes ReadAll(const char* name)
    {
        Bytes out;
        if (PayloadOpenMember(&reader, name) < 0)
            return out;
        uint8_t buf[1000];
        uint16_t n;
        while ((n = PayloadRead(&reader, buf, sizeof buf, nullptr)) > 0)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
    void TearDown() override
    {
        // Tests that closed the reader themselves are closed here again, so a second PayloadClose
        // is expected to do no harm.
        PayloadClose(&reader);
        std::remove(path.c_str());
    }
};

TEST_F(PayloadTest, ReadsMembersInOrderWithTheirStamps)
{
    std::vector<Member> m = {
        {"UNPACK.INI", Pattern(300, 1)}, {"QUORCORE.DL_", Pattern(5000, 2)}, {"EMPTY.TXT", {}}};
    m[1].attributes = 0x21;
    m[1].dosDate = 0x1234;
    m[1].dosTime = 0x5678;
    m[1].time = 0xDEADBEEF;
    Bytes file = MakeFile(m);
    Write(file);
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    EXPECT_EQ(PayloadCount(&reader), 3);
    EXPECT_EQ(ReadAll("UNPACK.INI"), m[0].data);
    EXPECT_EQ(ReadAll("QUORCORE.DL_"), m[1].data);
    EXPECT_EQ(ReadAll("EMPTY.TXT"), Bytes{});
    EXPECT_FALSE(PayloadReadFailed(&reader));

    // Lookup ignores case, and the handle is the member's index plus one: QUORCORE.DL_ is at index
    // 1 and gets handle 2.
    int h = PayloadOpenMember(&reader, "quorcore.dl_");
    EXPECT_EQ(h, 2);
    uint16_t date = 0, time = 0, attr = 0;
    EXPECT_TRUE(PayloadGetDosTime(&reader, h, &date, &time));
    EXPECT_EQ(date, 0x1234);
    EXPECT_EQ(time, 0x5678);
    EXPECT_EQ(PayloadGetTime(&reader, h), 0xDEADBEEFu);
    EXPECT_TRUE(PayloadGetAttributes(&reader, "QUORCORE.DL_", &attr));
    EXPECT_EQ(attr, 0x21);
    EXPECT_EQ(PayloadGetSize(&reader, "QUORCORE.DL_"), 5000u);

    // Offsets follow from the sizes; the last member's data ends 4 bytes before the end.
    EXPECT_EQ(PayloadDataOffset(&reader, 1), PayloadDataOffset(&reader, 0) + 300 + 4);
    // Member 2 is empty, so its data offset plus its 0 bytes plus the final separator reaches the
    // end of the file.
    EXPECT_EQ(PayloadDataOffset(&reader, 2) + 0 + 4, (int64_t)file.size());
    // The offset is where the payload's own signature begins, the image size of 2000, and not the
    // copy at 100 inside the image.
    EXPECT_EQ(PayloadOffset(&reader), 2000);
}

TEST_F(PayloadTest, LookupUsesTheFileNamePartOnlyAndTheFirstOfDuplicates)
{
    Write(MakeFile({{"A.TXT", Pattern(10, 1)},
                    {"UNPACK.INI", Pattern(20, 2)},
                    {"UNPACK.INI", Pattern(30, 3)},
                    {"DISK1", Pattern(5, 4)}}));
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    int index = -1;
    // Drive letters and directories given with backslashes or slashes are dropped before the name
    // is compared, and case is ignored. Every form finds index 1, the first UNPACK.INI, never the
    // duplicate at index 2.
    for (const char* p : {"unpack.ini", "A:\\SOURCE\\UNPACK.INI", "c:UnPack.Ini", "x/unpack.INI"}) {
        EXPECT_NE(PayloadFind(&reader, p, &index), nullptr) << p;
        EXPECT_EQ(index, 1) << p;
    }
    // The size of 20 and handle 2 both belong to the first duplicate.
    EXPECT_EQ(PayloadGetSize(&reader, "UNPACK.INI"), 20u);
    EXPECT_EQ(PayloadOpenMember(&reader, "UNPACK.INI"), 2);

    // Misses: every lookup says so in its own way, and reports index 0.
    EXPECT_EQ(PayloadFind(&reader, "MISSING.TXT", &index), nullptr);
    EXPECT_EQ(index, 0);
    // A prefix of a name is no match.
    EXPECT_FALSE(PayloadExists(&reader, "UNPACK.IN"));
    EXPECT_EQ(PayloadOpenMember(&reader, "A.TX"), -1);
    EXPECT_EQ(PayloadGetSize(&reader, "B.TXT"), 0xFFFFFFFFu);
    uint16_t attr = 0x5555;
    EXPECT_EQ(PayloadGetAttributes(&reader, "B.TXT", &attr), 0);
    // A failed lookup leaves the attribute word as it was.
    EXPECT_EQ(attr, 0x5555);
    // A name without extension is looked up with a trailing dot, which "DISK1" lacks.
    EXPECT_FALSE(PayloadExists(&reader, "DISK1"));
    // A path that ends in a backslash leaves an empty name, which matches nothing.
    EXPECT_FALSE(PayloadExists(&reader, "A:\\"));
}

TEST_F(PayloadTest, ReadStopsAtTheMembersEnd)
{
    // 4096 + 309 bytes: the first read fills all 4096, the second returns the 309 left, and the
    // third returns 0 instead of running on into the separator or NEXT.BIN.
    Bytes big = Pattern(4096 + 309, 9);
    Write(MakeFile({{"BIG.BIN", big}, {"NEXT.BIN", Pattern(50, 1)}}));
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    ASSERT_EQ(PayloadOpenMember(&reader, "BIG.BIN"), 1);
    std::vector<uint8_t> buf(4096);
    uint16_t got = 0;
    EXPECT_EQ(PayloadRead(&reader, buf.data(), 4096, &got), 4096);
    EXPECT_EQ(PayloadRead(&reader, buf.data(), 4096, &got), 309);
    EXPECT_EQ(got, 309);
    EXPECT_EQ(0, std::memcmp(buf.data(), big.data() + 4096, 309));
    EXPECT_EQ(PayloadRead(&reader, buf.data(), 4096, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_FALSE(PayloadReadFailed(&reader));
    PayloadCloseMember(&reader, 1);
    // With the member closed, a read returns 0 and fills nothing.
    EXPECT_EQ(PayloadRead(&reader, buf.data(), 4096, &got), 0);  // nothing open
}

TEST_F(PayloadTest, FindsTheSecondSignatureWhereverItLies)
{
    // Image sizes put the payload's signature straddling the first piece boundary at
    // every split, and across the second boundary; one puts the first signature across.
    struct Case {
        size_t image;
        long first;
    } cases[] = {
        {4096 - 39, 100}, {4096 - 38, 100},  {4096 - 20, 100}, {4096 - 1, 100}, {4096, 100},
        {8192 - 7, 5000}, {6000, 4096 - 10}, {39, 0},          {12000, 11000},
    };
    for (const Case& c : cases) {
        Bytes data = Pattern(777, 3);
        Write(MakeFile({{"M.BIN", data}}, c.image, c.first));
        ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1) << c.image << " " << c.first;
        EXPECT_EQ(PayloadOffset(&reader), (int64_t)c.image);
        EXPECT_EQ(ReadAll("M.BIN"), data) << c.image;
        PayloadClose(&reader);
    }
}

TEST_F(PayloadTest, RefusesFilesWithoutAValidDirectory)
{
    std::vector<Member> one = {{"A.TXT", Pattern(10, 1)}};
    std::vector<Member> hundred;
    for (int i = 0; i < 100; i++)
        hundred.push_back({"M" + std::to_string(i) + ".BIN", Pattern(3, (uint8_t)i)});
    Bytes truncated = MakeFile(one);
    // 2000 image bytes, 39 of signature and 2 of count leave only 20 bytes of the entry.
    truncated.resize(2000 + 39 + 2 + 20);  // the directory entry is cut short
    Bytes countOnly = MakeFile(one);
    // One byte of the 2-byte count is kept.
    countOnly.resize(2000 + 39 + 1);
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"only the image's own signature", MakeFile(one, 2000, -1)},
        {"count 0", MakeFile(one, 2000, 100, 0)},
        {"count 100", MakeFile(hundred)},
        {"count -1", MakeFile(one, 2000, 100, 0xFFFF)},
        {"count -32768", MakeFile(one, 2000, 100, 0x8000)},
        {"count larger than the directory", MakeFile(one, 2000, 100, 2)},
        {"directory cut short", truncated},
        {"count cut short", countOnly},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        Write(c.file);
        EXPECT_EQ(PayloadOpen(&reader, path.c_str()), 0) << c.what;
        // After a refused open the reader holds no members, so lookups and opens fail as well.
        EXPECT_EQ(PayloadCount(&reader), 0) << c.what;
        EXPECT_FALSE(PayloadExists(&reader, "A.TXT")) << c.what;
        EXPECT_EQ(PayloadOpenMember(&reader, "A.TXT"), -1) << c.what;
    }
    EXPECT_EQ(PayloadOpen(&reader, "/nonexistent/file"), 0);
}

TEST_F(PayloadTest, NinetyNineMembersLoad)
{
    std::vector<Member> m;
    for (int i = 0; i < 99; i++)
        m.push_back({"M" + std::to_string(i) + ".BIN", Pattern((size_t)i, (uint8_t)i)});
    Write(MakeFile(m));
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    EXPECT_EQ(PayloadCount(&reader), 99);
    EXPECT_EQ(ReadAll("M98.BIN"), m[98].data);
    EXPECT_EQ(ReadAll("M0.BIN"), Bytes{});
}

TEST_F(PayloadTest, ADirectoryThatClaimsMoreThanTheFileHoldsReadsShortAndSaysSo)
{
    Bytes file = MakeFile({{"A.BIN", Pattern(100, 1)}, {"B.BIN", Pattern(100, 2)}});
    // Removing B's 4-byte separator and 56 of its data bytes leaves 44 of B's 100 bytes.
    file.resize(file.size() - 60);  // B loses 56 data bytes and its separator
    Write(file);
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    EXPECT_EQ(ReadAll("A.BIN").size(), 100u);
    // A was read whole, so the failure flag is still clear; it is set only by the short read of B
    // that follows.
    EXPECT_FALSE(PayloadReadFailed(&reader));
    Bytes kept = Pattern(100, 2);
    kept.resize(44);
    EXPECT_EQ(ReadAll("B.BIN"), kept);
    EXPECT_TRUE(PayloadReadFailed(&reader));

    // Sizes adding up past 4 GB point past the file, not round to another member.
    PayloadClose(&reader);
    std::vector<Member> m = {{"A.BIN", Pattern(10, 1)}, {"B.BIN", Pattern(10, 2)}};
    Bytes wrap = MakeFile(m);
    size_t entry0 = 2000 + 39 + 2;
    // 0xFFFFFFFC plus the 4-byte separator is 2 to the 32nd. In 32 bits that would wrap to A's
    // start, so the expected empty read and the set flag show that B's offset lands past the end
    // of the file.
    uint32_t huge = 0xFFFFFFFCu;  // + 4 for the separator wraps a 32-bit offset to A's start
    std::memcpy(wrap.data() + entry0, &huge, 4);
    Write(wrap);
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    EXPECT_EQ(ReadAll("B.BIN"), Bytes{});
    EXPECT_TRUE(PayloadReadFailed(&reader));
}

TEST_F(PayloadTest, HandlesThatDidNotComeFromOpenMemberAreRefused)
{
    Write(MakeFile({{"A.BIN", Pattern(10, 1)}}));
    uint16_t date = 7, time = 7;
    // With no payload loaded yet, even handle 1 is refused and the outputs keep their 7.
    EXPECT_EQ(PayloadGetDosTime(&reader, 1, &date, &time), 0);  // nothing loaded yet
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    // With a single member, 1 is the only valid handle; -1, 0, 2 and 1000 are all refused.
    for (int h : {-1, 0, 2, 1000}) {
        EXPECT_EQ(PayloadGetDosTime(&reader, h, &date, &time), 0) << h;
        EXPECT_EQ(PayloadGetTime(&reader, h), 0u) << h;
    }
    EXPECT_EQ(date, 7);
    // Indices start at 0, so index 1 is past the single member, and -1 is refused as well.
    EXPECT_EQ(PayloadOpenMemberAt(&reader, 1), -1);
    EXPECT_EQ(PayloadOpenMemberAt(&reader, -1), -1);
}

// Each reader holds its own payload and open member: two payloads read at once, member
// data interleaved, come out whole, and closing one leaves the other readable.
TEST_F(PayloadTest, TwoReadersReadTwoPayloadsAtOnce)
{
    Write(MakeFile({{"A.BIN", Pattern(3000, 1)}, {"B.BIN", Pattern(10, 2)}}));
    const std::string second = path + ".2";
    // The two-member file moves to the second path, and a new one-member file takes the first, so
    // the two readers see different payloads.
    std::rename(path.c_str(), second.c_str());
    Write(MakeFile({{"B.BIN", Pattern(2000, 3)}}));
    PayloadReader other;
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    ASSERT_EQ(PayloadOpen(&other, second.c_str()), 1);
    EXPECT_EQ(PayloadCount(&reader), 1);
    EXPECT_EQ(PayloadCount(&other), 2);
    ASSERT_EQ(PayloadOpenMember(&reader, "B.BIN"), 1);
    ASSERT_EQ(PayloadOpenMember(&other, "A.BIN"), 1);
    Bytes mine, theirs;
    uint8_t buf[700];
    // Pieces of 700 bytes from the two readers alternate until both return 0, combined by OR, so
    // each reader has to keep its own position.
    for (uint16_t n = 1; n > 0;) {
        n = PayloadRead(&reader, buf, sizeof buf, nullptr);
        mine.insert(mine.end(), buf, buf + n);
        uint16_t m = PayloadRead(&other, buf, sizeof buf, nullptr);
        theirs.insert(theirs.end(), buf, buf + m);
        n = (uint16_t)(n | m);
    }
    EXPECT_EQ(mine, Pattern(2000, 3));
    EXPECT_EQ(theirs, Pattern(3000, 1));
    PayloadClose(&reader);
    // Closing one reader empties only that reader; the other still answers lookups.
    EXPECT_EQ(PayloadCount(&reader), 0);
    EXPECT_EQ(PayloadGetSize(&other, "B.BIN"), 10u);
    PayloadClose(&other);
    std::remove(second.c_str());
}

TEST_F(PayloadTest, WriterMakesWhatTheReaderReads)
{
    PayloadEntry e[2] = {};
    std::strcpy(e[0].name, "SETUP.EXE");
    e[0].size = 5;
    std::strcpy(e[1].name, "X.DL_");
    e[1].size = 0;
    e[1].dosDate = 0x2345;
    PortHandle h = PortCreate(path.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE);
    // The signature is written at offset 0, so this payload has no image in front of it.
    ASSERT_EQ(PortWrite(h, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE), PAYLOAD_SIGNATURE_SIZE);
    ASSERT_TRUE(PayloadWriteDirectory(h, e, 2));
    ASSERT_EQ(PortWrite(h, "hello", 5), 5);
    // Unlike MakeFile, which puts a separator after the directory, only one separator per member
    // follows here, so the round trip relies on PayloadWriteDirectory supplying the one after the
    // entries.
    ASSERT_TRUE(PayloadWriteSeparator(h));
    ASSERT_TRUE(PayloadWriteSeparator(h));
    PortClose(h);
    ASSERT_EQ(PayloadOpen(&reader, path.c_str()), 1);
    EXPECT_EQ(ReadAll("SETUP.EXE"), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(PayloadEntryAt(&reader, 1)->dosDate, 0x2345);
    EXPECT_EQ(PayloadGetSize(&reader, "X.DL_"), 0u);

    // Counts and names a directory cannot hold are refused.
    EXPECT_FALSE(PayloadWriteDirectory(h, e, 0));
    // Counts of 0 and 100 are refused, matching the 1 to 99 members the reader accepts.
    EXPECT_FALSE(PayloadWriteDirectory(h, e, 100));
    // Lower case, a base of more than 8 characters, an extension of more than 3, an empty base, a
    // second dot, an empty name and a backslash are all refused. A name without an extension, such
    // as DISK1, is valid.
    for (const char* bad :
         {"lower.txt", "TOOLONGNAME.TXT", "A.TOOL", ".TXT", "A.B.C", "", "A\\B.TXT"})
        EXPECT_FALSE(PayloadValidName(bad)) << bad;
    for (const char* good : {"UNPACK.INI", "DISK1", "QUORCORE.DL_", "A.B", "12345678.123"})
        EXPECT_TRUE(PayloadValidName(good)) << good;
}

}  // namespace
