// Opening archives: header, versions, member table, counted strings, the open's failures
// and the table queries.
#include "tests/decompressor/engine/test_support.h"

#include <algorithm>

namespace {

class EngineOpen : public EngineTest {};

// Builds an 8-byte header (two signature bytes, major, minor, the member count low byte first,
// window bits, a zero byte) and 16 zero bytes after it. A count of 0x0102, for example, is stored
// as 0x02 then 0x01.
Bytes Header(char s0, char s1, uint8_t major, uint8_t minor, uint16_t count, uint8_t bits)
{
    // 16 bytes of stream after the header: room for the bit buffer to prime without a
    // next volume.
    Bytes h(8 + 16, 0);
    h[0] = (uint8_t)s0;
    h[1] = (uint8_t)s1;
    h[2] = major;
    h[3] = minor;
    h[4] = (uint8_t)count;
    h[5] = (uint8_t)(count >> 8);
    h[6] = bits;
    return h;
}

TEST_F(EngineOpen, SignatureAndVersions)
{
    // Each row is a header and the result its open must give: versions 0.92, 1.90 and 0.85 open,
    // 1.0 and 2.89 are BAD_VERSION, and a wrong or swapped signature is CORRUPTFILE.
    struct {
        char s0, s1;
        uint8_t major, minor;
        uint16_t want;
    } cases[] = {{'Z', 'T', 0, 92, SUCCESS},     {'Z', 'T', 1, 90, SUCCESS},
                 {'Z', 'T', 0, 85, SUCCESS},     {'Z', 'T', 1, 0, BAD_VERSION},
                 {'Z', 'T', 2, 89, BAD_VERSION}, {'Z', 'X', 0, 92, CORRUPTFILE},
                 {'T', 'Z', 0, 92, CORRUPTFILE}};
    for (auto c : cases) {
        // A fresh recorder per case, so the error check below sees only this open's reports.
        g_rec = Recorder();
        EXPECT_EQ(OpenBytes(Header(c.s0, c.s1, c.major, c.minor, 0, 12)), c.want)
            << c.s0 << c.s1 << " " << (int)c.major << "." << (int)c.minor;
        if (c.want != SUCCESS) {
            EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{c.want});  // reported once
        }
        // No members are listed either way: the header says zero, and a refused open keeps none.
        EXPECT_EQ(ArchiveGetMemberCount(), 0);
        ArchiveClose();
    }
}

TEST_F(EngineOpen, WindowBitsBeyondTheAddressRangeAreRefused)
{
    // Window bits of 31 and 255 fail as OUTOFMEMORY, while 0 opens.
    EXPECT_EQ(OpenBytes(Header('Z', 'T', 0, 92, 0, 31)), OUTOFMEMORY);
    ArchiveClose();
    EXPECT_EQ(OpenBytes(Header('Z', 'T', 0, 92, 0, 255)), OUTOFMEMORY);
    ArchiveClose();
    EXPECT_EQ(OpenBytes(Header('Z', 'T', 0, 92, 0, 0)), SUCCESS);
#ifndef _WIN32
    // The largest window is allowed (the fuzz build caps it lower). Natively the cleared
    // gigabyte is only reserved, not touched.
    ArchiveClose();
    EXPECT_EQ(OpenBytes(Header('Z', 'T', 0, 92, 0, 30)), SUCCESS);
#endif
}

TEST_F(EngineOpen, TableOfMembersAndCountedStrings)
{
    // 127 and 128 sit on either side of the one-byte length limit, and 300 needs two bytes too.
    std::string n127(127, 'n'), n128(128, 'm'), c300(300, 'c');
    std::vector<MvMember> members(3);
    members[0].name = n127;
    members[1].name = n128;
    members[1].comment = c300;
    members[1].data = TextData(1000, 1);
    members[1].date = 0x2A63;
    members[1].time = 0x6B2F;
    members[2].name = "\\docs\\a.txt";
    Bytes archive = EncodeMembers(members, 12);
    // Lengths below 128 take one byte, longer ones two with the top bit set.
    EXPECT_EQ(archive[8], 127);
    // Member 1's name length starts after 8 header bytes, then member 0's 1 length byte and 127
    // name bytes, 1 byte for its empty comment and 8 for size, time and date: offset 145. Its 128
    // comes out as the bytes 0x80, 0x80.
    size_t second = 8 + 1 + 127 + 1 + 8;  // name, empty comment, size, time, date
    EXPECT_EQ(archive[second], 0x80);
    EXPECT_EQ(archive[second + 1], 0x80);

    ASSERT_EQ(OpenBytes(archive), SUCCESS);
    ASSERT_EQ(ArchiveGetMemberCount(), 3);
    MemberInfo m;
    ASSERT_EQ(ArchiveGetMember(1, &m), SUCCESS);
    EXPECT_EQ(std::string(m.name), n128);
    EXPECT_EQ(std::string(m.comment), c300);
    EXPECT_EQ(m.commentLength, 300);
    EXPECT_EQ(m.size, 1000);
    EXPECT_EQ(m.date, 0x2A63);
    EXPECT_EQ(m.time, 0x6B2F);
    ASSERT_EQ(ArchiveGetMember(2, &m), SUCCESS);
    EXPECT_STREQ(m.name, "\\docs\\a.txt");
    // Reading the table with ArchiveGetMember leaves the next index at 0.
    EXPECT_EQ(ArchiveGetNextIndex(), 0);
}

TEST_F(EngineOpen, MemberIndexesOutOfRange)
{
    std::vector<MvMember> members(2);
    members[0].name = "a";
    members[1].name = "b";
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    MemberInfo m;
    struct {
        int index;
        uint16_t want;
    } cases[] = {{2, NOMOREFILES}, {-1, BADFILENUM}, {3, BADFILENUM}};
    for (auto c : cases) {
        g_rec.errors.clear();
        EXPECT_EQ(ArchiveGetMember(c.index, &m), c.want) << c.index;
        EXPECT_EQ(ArchiveExtract(c.index, Win(dir_).c_str(), 1), c.want) << c.index;
        // Each of the two calls reports its code through the error callback once.
        EXPECT_EQ(g_rec.errors, (std::vector<uint16_t>{c.want, c.want}));
    }
}

TEST_F(EngineOpen, EmptyArchiveOpens)
{
    Bytes archive = EncodeMembers({}, 21);
    ASSERT_EQ(OpenBytes(archive), SUCCESS);
    EXPECT_EQ(ArchiveGetMemberCount(), 0);
    // An empty archive opens without a lookup for another volume.
    EXPECT_TRUE(g_rec.notFoundPaths.empty());
}

TEST_F(EngineOpen, SecondOpenWithoutCloseSpoilsTheOpenArchive)
{
    std::vector<MvMember> members(1);
    members[0].name = "a";
    members[0].data = TextData(100, 2);
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    g_rec.errors.clear();
    ArchiveOpen(Win(Path("other.mv")).c_str(), nullptr, nullptr, nullptr);
    // The second open fails with NO_MULTIPLE_INSTANCE, and later calls return that status.
    EXPECT_EQ(ArchiveGetStatus(), NO_MULTIPLE_INSTANCE);
    EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{NO_MULTIPLE_INSTANCE});  // old callbacks kept
    MemberInfo m;
    EXPECT_EQ(ArchiveGetMember(0, &m), NO_MULTIPLE_INSTANCE);
    EXPECT_EQ(ArchiveExtract(0, Win(dir_).c_str(), 1), NO_MULTIPLE_INSTANCE);
    // The first archive's table is still there.
    EXPECT_EQ(ArchiveGetMemberCount(), 1);
    EXPECT_EQ(g_rec.errors.size(), 1u);  // the status is returned, not reported again
}

TEST_F(EngineOpen, BadPaths)
{
    ArchiveOpen(nullptr, RecordError, RecordStatus, RecordYield);
    EXPECT_EQ(ArchiveGetStatus(), BAD_ARCHIVE_NAME);
    ArchiveClose();

    // The name is padded to exactly 508 characters, which is refused as OUTOFMEMORY; the ASSERT
    // catches a test directory too long to pad.
    std::string longPath = Win(dir_) + "\\" + std::string(508 - dir_.size() - 1, 'x');
    ASSERT_EQ(longPath.size(), 508u);
    g_rec = Recorder();
    ArchiveOpen(longPath.c_str(), RecordError, RecordStatus, RecordYield);
    EXPECT_EQ(ArchiveGetStatus(), OUTOFMEMORY);
    ArchiveClose();

    longPath.pop_back();  // 507 characters: accepted, but no such file
    g_rec = Recorder();
    ArchiveOpen(longPath.c_str(), RecordError, RecordStatus, RecordYield);
    EXPECT_EQ(ArchiveGetStatus(), CANTOPENSRC);
    // The missing file is reported twice: first as not found, then as CANTOPENSRC.
    EXPECT_EQ(g_rec.errors, (std::vector<uint16_t>{ARCERR_ARCHIVE_NOT_FOUND, CANTOPENSRC}));
}

TEST_F(EngineOpen, TruncatedTableLooksForTheNextVolume)
{
    std::vector<MvMember> members(2);
    members[0].name = std::string(200, 'a');
    members[1].name = "b";
    Bytes archive = EncodeMembers(members, 10);
    // At 100 bytes the table stops inside the 200-byte name. The engine then asks for the next
    // volume, a.002 in the test directory, and the open fails when that volume is not there.
    archive.resize(100);  // inside the first name
    EXPECT_EQ(OpenBytes(archive), CANTOPENSRC);
    ASSERT_EQ(g_rec.notFoundPaths.size(), 1u);
    EXPECT_EQ(g_rec.notFoundPaths[0], Win(Path("a.002")));
}

// What the context callbacks saw, kept in the struct they are handed.
struct SeenByContext {
    std::vector<uint16_t> errors, statuses;
    int yields = 0;
};

// Fields in order: context, then the error, status and yield callbacks, each handed the context
// back. Yield returns 1, and ArchiveTest still succeeds below.
const ArchiveCallbacks kContextCallbacks = {
    nullptr,
    [](void* c, uint16_t code, const char* const*) -> uint16_t {
        static_cast<SeenByContext*>(c)->errors.push_back(code);
        return 0;
    },
    [](void* c, uint16_t kind, const char*) {
        static_cast<SeenByContext*>(c)->statuses.push_back(kind);
    },
    [](void* c) -> uint16_t {
        static_cast<SeenByContext*>(c)->yields++;
        return 1;
    },
};

TEST_F(EngineOpen, CallbacksWithAContextGetItBack)
{
    std::vector<MvMember> members(1);
    members[0].name = "a";
    // 100000 bytes is enough data for decoding to yield more than once.
    members[0].data = TextData(100000, 2);
    WriteFile(Path("a.mv"), EncodeMembers(members, 10));
    SeenByContext seen, other;
    ArchiveCallbacks callbacks = kContextCallbacks;
    callbacks.context = &seen;
    ArchiveOpenWith(Win(Path("a.mv")).c_str(), callbacks);
    ASSERT_EQ(ArchiveGetStatus(), SUCCESS);
    EXPECT_EQ(ArchiveTest(0), SUCCESS);
    EXPECT_GT(seen.yields, 1);
    EXPECT_NE(std::find(seen.statuses.begin(), seen.statuses.end(), STATUS_READING),
              seen.statuses.end());

    // The refused second open reports through the first open's context (seen), not the new one.
    callbacks.context = &other;  // a second open keeps the first one's callbacks
    ArchiveOpenWith(Win(Path("a.mv")).c_str(), callbacks);
    EXPECT_EQ(seen.errors, std::vector<uint16_t>{NO_MULTIPLE_INSTANCE});
    EXPECT_TRUE(other.errors.empty());
    ArchiveClose();

    // After ArchiveClose the new callbacks take effect, so the failures land in `other`.
    ArchiveOpenWith(Win(Path("missing.mv")).c_str(), callbacks);
    EXPECT_EQ(ArchiveGetStatus(), CANTOPENSRC);
    EXPECT_EQ(other.errors, (std::vector<uint16_t>{ARCERR_ARCHIVE_NOT_FOUND, CANTOPENSRC}));
    EXPECT_TRUE(g_rec.errors.empty());  // the plain callbacks of other tests are not called
    ArchiveClose();

    // A zeroed ArchiveCallbacks still opens and decodes.
    ArchiveOpenWith(Win(Path("a.mv")).c_str(), ArchiveCallbacks{});  // none: the defaults
    ASSERT_EQ(ArchiveGetStatus(), SUCCESS);
    EXPECT_EQ(ArchiveTest(0), SUCCESS);
}

TEST_F(EngineOpen, ResultNames)
{
    EXPECT_STREQ(ArchiveResultName(SUCCESS), "SUCCESS");
    EXPECT_STREQ(ArchiveResultName(CHECKSUM_FAILURE), "CHECKSUM_FAILURE");
    // Code 21 has a name and 22 does not, so the lookup gives nullptr for 22.
    EXPECT_STREQ(ArchiveResultName(21), "ARCERR_ARCHIVE_NOT_FOUND");
    EXPECT_EQ(ArchiveResultName(22), nullptr);
}

}  // namespace
