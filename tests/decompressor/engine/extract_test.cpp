// Extraction: round trips for every window size, member order and skipping, the member
// failures with their codes, output paths, and what is left on disk after a failure.
#include <filesystem>

#include "decompressor/engine/engine_internal.h"
#include "port/file_port.h"
#include "tests/decompressor/engine/test_support.h"

namespace fs = std::filesystem;

namespace {

// Fixture helpers that read back and list what an extraction left on disk; every path they take is
// relative and goes through Path, so "" stands for the test's own folder, which also holds the
// archive.
class EngineExtract : public EngineTest {
protected:
    // The usual destination "out" under the test folder, passed through Win in the form the
    // extract calls receive it.
    std::string Out() const { return Win(dir_ + "/out"); }
    // Fails the current test, naming the path, when the file cannot be read; the test then goes on
    // comparing whatever was read, usually nothing.
    Bytes Read(const std::string& rel)
    {
        Bytes b;
        EXPECT_TRUE(ReadFile(Path(rel), &b)) << rel;
        return b;
    }
    // Every regular file below rel, as a forward-slash path relative to rel, sorted so the result
    // can be compared with a literal vector whatever order the directory iterator gives.
    std::vector<std::string> FilesUnder(const std::string& rel)
    {
        std::vector<std::string> files;
        // A folder that was never made lists as empty instead of making the recursive iterator
        // throw.
        if (!fs::exists(Path(rel)))
            return files;
        for (auto& e : fs::recursive_directory_iterator(Path(rel)))
            if (e.is_regular_file())
                files.push_back(fs::relative(e.path(), Path(rel)).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Same listing for folders; unlike FilesUnder there is no existence check, so rel must exist
    // or the iterator throws.
    std::vector<std::string> FoldersUnder(const std::string& rel)
    {
        std::vector<std::string> folders;
        for (auto& e : fs::recursive_directory_iterator(Path(rel)))
            if (e.is_directory())
                folders.push_back(fs::relative(e.path(), Path(rel)).generic_string());
        std::sort(folders.begin(), folders.end());
        return folders;
    }
};

// Runs once for each window size from 10 to 21 bits, each time with a freshly encoded archive and
// its own output folder.
TEST_F(EngineExtract, EveryWindowSizeRoundTrips)
{
    for (unsigned bits = 10; bits <= 21; bits++) {
        std::vector<MvMember> members(4);
        members[0].name = "empty";
        members[1].name = "\\docs\\text.txt";
        // Three windows' worth of text, 3072 bytes at 10 bits, so decoding must wrap the window
        // more than once.
        members[1].data = TextData(3 << bits, bits);  // larger than the window
        // DOS date: year offset 16 in bits 9 and up, month 5 in bits 5 to 8, day 17 in bits 0 to
        // 4.
        members[1].date = (uint16_t)((16 << 9) | (5 << 5) | 17);
        // DOS time: hour 13 in bits 11 and up, minute 45 in bits 5 to 10, and 10 two-second units
        // in bits 0 to 4.
        members[1].time = (uint16_t)((13 << 11) | (45 << 5) | 10);
        members[2].name = "bin\\noise.bin";
        members[2].data = NoiseData(3000, bits);
        members[3].name = "again.txt";  // matches reach back into earlier members
        members[3].data = members[1].data;
        members[3].data.resize(5000);
        // Fresh recorder per window size, so statuses and errors from the last pass cannot satisfy
        // this one.
        g_rec = Recorder();
        ASSERT_EQ(OpenBytes(EncodeMembers(members, bits)), SUCCESS) << bits;
        // A separate folder per window size keeps files from an earlier pass from passing this
        // pass's reads.
        std::string out = "out" + std::to_string(bits);
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(ArchiveExtract(i, Win(Path(out)).c_str(), 1), SUCCESS) << bits << " " << i;
        // Closed before the checks so the output files are read only after the engine has finished
        // with them.
        ArchiveClose();
        EXPECT_EQ(Read(out + "/empty"), Bytes());
        EXPECT_EQ(Read(out + "/docs/text.txt"), members[1].data) << bits;
        EXPECT_EQ(Read(out + "/bin/noise.bin"), members[2].data) << bits;
        EXPECT_EQ(Read(out + "/again.txt"), members[3].data) << bits;
        // The stored date and time are read back through the file port in their DOS form, the same
        // form the member carries.
        PortHandle h = PortOpenRead(Win(Path(out + "/docs/text.txt")).c_str());
        uint16_t date = 0, time = 0;
        ASSERT_TRUE(PortGetDosTime(h, &date, &time));
        PortClose(h);
        EXPECT_EQ(date, members[1].date);
        EXPECT_EQ(time, members[1].time);
    }
}

TEST_F(EngineExtract, EncoderKeepsFourByteMatchesWithinTheirReach)
{
    // The second "WXYZ" lies 300004 bytes back: inside a window of 2^20 bytes, but beyond
    // the 262144 bytes that a 4-byte match can reach.
    std::vector<MvMember> members(1);
    members[0].name = "far";
    members[0].data = {'W', 'X', 'Y', 'Z'};
    // Fills 300000 zero bytes after the first "WXYZ", so the second copy starts at offset 300004.
    members[0].data.resize(4 + 300000, 0);
    for (char c : std::string("WXYZ!"))
        members[0].data.push_back((uint8_t)c);
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 20)), SUCCESS);
    // Decodes and checks the member without writing it; the test only passes when the encoder's
    // choice of symbols still decodes to data that check out.
    EXPECT_EQ(ArchiveTest(0), SUCCESS);
}

TEST_F(EngineExtract, SkippedMembersAreDecodedButNotWritten)
{
    std::vector<MvMember> members(4);
    for (int i = 0; i < 4; i++) {
        members[i].name = "m" + std::to_string(i);
        // Each member gets its own seed so that the bytes of one member cannot stand in for
        // another's.
        members[i].data = TextData(2000, i);
    }
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    // Asking for member 1 first means member 0 is passed over on the way.
    ASSERT_EQ(ArchiveExtract(1, Out().c_str(), 1), SUCCESS);
    // Cleared so that only statuses from the extraction of member 3 are searched below.
    g_rec.statuses.clear();
    ASSERT_EQ(ArchiveExtract(3, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"m1", "m3"}));
    EXPECT_EQ(Read("out/m3"), members[3].data);
    bool skipped = false;
    for (auto& s : g_rec.statuses)
        skipped |= s.first == STATUS_SKIPPING && s.second == "m2";
    EXPECT_TRUE(skipped);
    // After member 3 the position is past the last of the four members.
    EXPECT_EQ(ArchiveGetNextIndex(), 4);
    g_rec.errors.clear();
    // Going back to an earlier member is refused with BADFILENUM, which is also reported once
    // through the error callback.
    EXPECT_EQ(ArchiveExtract(1, Out().c_str(), 1), BADFILENUM);
    EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{BADFILENUM});
}

TEST_F(EngineExtract, ArchiveTestChecksWithoutWriting)
{
    std::vector<MvMember> members(2);
    members[0].name = "a";
    members[0].data = TextData(5000, 1);
    members[1].name = "b";
    // Member "b" is empty, so testing it still means decoding member "a" on the way.
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    EXPECT_EQ(ArchiveTest(1), SUCCESS);
    // Testing moves the position just as extracting does.
    EXPECT_EQ(ArchiveGetNextIndex(), 2);
    EXPECT_TRUE(FilesUnder("").size() == 1);  // only the archive
}

// A host's sink gets the member asked for in order, piece by piece as the window is
// written out, the members before it decoded without output; a sink that refuses a piece
// ends the member with CANTWRITEIT.
TEST_F(EngineExtract, ASinkGetsTheMemberInPiecesAndCanRefuseThem)
{
    std::vector<MvMember> members(2);
    members[0].name = "a";
    members[0].data = TextData(3000, 1);
    members[1].name = "b";
    // 5000 bytes against a 10-bit window of 1024 bytes, so the data must arrive in more than one
    // piece.
    members[1].data = NoiseData(5000, 2);  // larger than the window: several pieces
    struct Sink {
        Bytes bytes;
        int pieces = 0;
        bool refuse = false;
    };
    // Appends and counts every piece it is handed, even one it then refuses; returning false is
    // the refusal.
    auto put = [](void* context, const uint8_t* data, uint32_t size) {
        auto* sink = static_cast<Sink*>(context);
        sink->bytes.insert(sink->bytes.end(), data, data + size);
        sink->pieces++;
        return !sink->refuse;
    };
    // Each pass opens its own archive, so the refusing pass does not begin where the other left
    // off.
    for (bool refuse : {false, true}) {
        ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
        Sink sink;
        sink.refuse = refuse;
        EXPECT_EQ(ArchiveExtractToSink(1, put, &sink), refuse ? CANTWRITEIT : SUCCESS);
        if (refuse) {
            // Refusing the very first piece ends the member at once; no second piece is offered.
            EXPECT_EQ(sink.pieces, 1);
        } else {
            EXPECT_EQ(sink.bytes, members[1].data);
            EXPECT_GT(sink.pieces, 1);
        }
        // A sink takes the output in place of a file, so only the archive is on disk.
        EXPECT_TRUE(FilesUnder("").size() == 1);  // only the archive
        ArchiveClose();
    }
}

// Two members: the first as `write` makes it, the second a plain one that must still
// come out when the first failed with its stream in step.
struct FailureCase {
    // Label printed with every failed expectation.
    const char* what;
    // Declared size of the first member in the header.
    int32_t size;
    // Writes the first member's stream: its symbols and its checksum.
    std::function<void(MvStreamWriter&)> write;
    // Code expected from extracting the first member.
    uint16_t want;
};

TEST_F(EngineExtract, MemberFailuresLeaveNoFileAndKeepTheOldOne)
{
    const Bytes abcde = {'a', 'b', 'c', 'd', 'e'};
    FailureCase cases[] = {
        {"wrong checksum", 5,
         [&](MvStreamWriter& w) {
             for (uint8_t b : abcde)
                 w.Literal(b);
             // Flipping the lowest bit makes the checksum differ from the right one by exactly
             // one.
             w.Checksum(MvChecksum(abcde.data(), 5) ^ 1);
         },
         CHECKSUM_FAILURE},
        {"empty member with checksum bits set", 0, [&](MvStreamWriter& w) { w.Checksum(0x8000); },
         CHECKSUM_FAILURE},
        {"match one byte past the end", 5,
         [&](MvStreamWriter& w) {
             w.Literal('a');
             w.Literal('b');
             w.Literal('c');
             // Three literals and a 3-byte match at distance 3 come to 6 bytes against the 5
             // declared.
             w.Match(3, 3);
             w.Checksum(0);
         },
         CORRUPTFILE},
    };
    for (auto& c : cases) {
        // Each case starts from a clean "out" holding only an old "first" with "old" in it.
        fs::remove_all(Path("out"));
        fs::create_directories(Path("out"));
        WriteFile(Path("out/first"), {'o', 'l', 'd'});
        Bytes second = TextData(100, 9);
        // Two header entries, each with a name and a declared size and the other fields empty or
        // zero; the second member's stream follows the first's directly.
        Bytes archive = Craft({{"first", "", c.size, 0, 0}, {"second", "", 100, 0, 0}}, 10,
                              [&](MvStreamWriter& w) {
                                  c.write(w);
                                  for (uint8_t b : second)
                                      w.Literal(b);
                                  w.Checksum(MvChecksum(second.data(), second.size()));
                              });
        g_rec = Recorder();
        ASSERT_EQ(OpenBytes(archive), SUCCESS) << c.what;
        EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), c.want) << c.what;
        EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{c.want}) << c.what;
        EXPECT_EQ(Read("out/first"), (Bytes{'o', 'l', 'd'})) << c.what;
        EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{"first"}) << c.what;
        // Only the checksum cases go on to prove that the second member still comes out whole.
        if (c.want == CHECKSUM_FAILURE) {
            EXPECT_EQ(ArchiveExtract(1, Out().c_str(), 1), SUCCESS) << c.what;
            EXPECT_EQ(Read("out/second"), second) << c.what;
        }
        ArchiveClose();
    }
}

TEST_F(EngineExtract, MatchEndingExactlyAtTheEndIsAccepted)
{
    Bytes want = {'a', 'b', 'c', 'a', 'b', 'c'};
    ASSERT_EQ(OpenBytes(Craft({{"m", "", 6, 0, 0}}, 10,
                              [&](MvStreamWriter& w) {
                                  w.Literal('a');
                                  w.Literal('b');
                                  w.Literal('c');
                                  // abc followed by a 3-byte copy from 3 back gives "abcabc",
                                  // exactly the 6 declared bytes.
                                  w.Match(3, 3);
                                  w.Checksum(MvChecksum(want.data(), 6));
                              })),
              SUCCESS);
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(Read("out/m"), want);
}

TEST_F(EngineExtract, EmptyMemberGetsItsDateAndTime)
{
    // Year offset 10, month 2, day 28; hour 7, minute 30, no seconds.
    uint16_t date = (uint16_t)((10 << 9) | (2 << 5) | 28), time = (uint16_t)((7 << 11) | (30 << 5));
    // An empty member consists of its zero checksum and nothing else.
    ASSERT_EQ(
        OpenBytes(Craft({{"e", "", 0, date, time}}, 10, [](MvStreamWriter& w) { w.Checksum(0); })),
        SUCCESS);
    ASSERT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(Read("out/e"), Bytes());
    PortHandle h = PortOpenRead(Win(Path("out/e")).c_str());
    uint16_t d = 0, t = 0;
    ASSERT_TRUE(PortGetDosTime(h, &d, &t));
    PortClose(h);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
}

TEST_F(EngineExtract, SmallestWindowIsWrittenOutEvery765BytesOrMore)
{
    Bytes data = NoiseData(3000, 1);
    ASSERT_EQ(OpenBytes(Craft({{"n", "", 3000, 0, 0}}, 10,
                              [&](MvStreamWriter& w) {
                                  for (uint8_t b : data)
                                      w.Literal(b);
                                  w.Checksum(MvChecksum(data.data(), data.size()));
                              })),
              SUCCESS);
    // Statuses from opening are dropped so that only writes during this extraction are counted.
    g_rec.statuses.clear();
    ASSERT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    int writes = 0;
    for (auto& s : g_rec.statuses)
        writes += s.first == STATUS_WRITING;
    EXPECT_EQ(writes, 4);  // at 765, 1530 and 2295 bytes, and at the end
    EXPECT_EQ(Read("out/n"), data);
}

// Below 260 bytes a longest match does not fit the window before it is written out; the
// member would end short (a window of one byte wrote nothing at all) and still check out.
TEST_F(EngineExtract, WindowTooSmallForALongestMatchIsRefused)
{
    // Windows of 2^0 = 1 and 2^8 = 256 bytes, both below the 260 bytes named above.
    for (unsigned bits : {0u, 8u}) {
        // One literal plus copies of 259 and 40 bytes at distance 1 make the 300 declared bytes: 1
        // + 259 + 40 = 300.
        Bytes data(300, 'a');
        // The empty second member "e" gives the stream its own zero checksum to end with.
        ASSERT_EQ(OpenBytes(Craft({{"n", "", 300, 0, 0}, {"e", "", 0, 0, 0}}, bits,
                                  [&](MvStreamWriter& w) {
                                      w.Literal('a');
                                      w.Match(259, 1);
                                      w.Match(40, 1);
                                      w.Checksum(MvChecksum(data.data(), data.size()));
                                      w.Checksum(0);
                                  })),
                  SUCCESS)
            << bits;
        EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), CORRUPTFILE) << bits;
        EXPECT_FALSE(Exists(Path("out/n"))) << bits;
        ArchiveClose();
    }
    // From 512 bytes on the same member decodes whole.
    Bytes data(300, 'a');
    // Nine bits give 512 bytes, enough for the 259-byte match, so the same stream now decodes
    // whole.
    ASSERT_EQ(OpenBytes(Craft({{"n", "", 300, 0, 0}}, 9,
                              [&](MvStreamWriter& w) {
                                  w.Literal('a');
                                  w.Match(259, 1);
                                  w.Match(40, 1);
                                  w.Checksum(MvChecksum(data.data(), data.size()));
                              })),
              SUCCESS);
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(Read("out/n"), data);
}

TEST_F(EngineExtract, OutputPaths)
{
    // Each case: the stored name, the restore flag passed to ArchiveExtract, and where the file
    // must land below deep/out.
    struct {
        const char* stored;
        bool restore;
        const char* where;
    } cases[] = {
        {"\\docs\\a.txt", true, "docs/a.txt"},
        {"\\docs\\a.txt", false, "a.txt"},
        {"plain.txt", true, "plain.txt"},
        {"c:\\x\\drive.txt", true, "x/drive.txt"},
        {"c:drive2.txt", true, "drive2.txt"},
        {"..\\..\\up.txt", true, "up.txt"},
        {"a\\..\\..\\b\\mid.txt", true, "a/b/mid.txt"},
        {"\\\\server\\share\\unc.txt", true, "server/share/unc.txt"},
        {"../slash/../s.txt", true, "slash/s.txt"},
        {"dir\\...\\dots.txt", true, "dir/dots.txt"},
        {".\\. .\\ \\one.txt", true, "one.txt"},     // ".", dots and blanks, a blank: no steps
        {"x y\\..\\space.txt", false, "space.txt"},  // a blank is part of a folder name
    };
    std::vector<MvHeaderEntry> entries;
    // Every member declares one byte.
    for (auto& c : cases)
        entries.push_back({c.stored, "", 1, 0, 0});
    Bytes archive = Craft(entries, 10, [&](MvStreamWriter& w) {
        for (size_t i = 0; i < entries.size(); i++) {
            // Member i holds the single byte 'A' + i with its own checksum, so each output file
            // shows which member made it.
            w.Literal((uint8_t)('A' + i));
            uint8_t b = (uint8_t)('A' + i);
            w.Checksum(MvChecksum(&b, 1));
        }
    });
    // The destination sits two levels down, so a ".." that escaped would leave files in "deep" or
    // the test folder, which the two counts at the end would catch.
    fs::create_directories(Path("deep/out"));
    ASSERT_EQ(OpenBytes(archive), SUCCESS);
    for (size_t i = 0; i < entries.size(); i++)
        ASSERT_EQ(ArchiveExtract((int)i, Win(Path("deep/out")).c_str(), cases[i].restore), SUCCESS)
            << cases[i].stored;
    for (size_t i = 0; i < entries.size(); i++)
        EXPECT_EQ(Read("deep/out/" + std::string(cases[i].where)), Bytes{(uint8_t)('A' + i)})
            << cases[i].stored;
    EXPECT_EQ(FilesUnder("deep").size(), entries.size());  // nothing outside deep/out
    EXPECT_EQ(FilesUnder("").size(), entries.size() + 1);  // and the archive
}

TEST_F(EngineExtract, UncreatableFileIsReportedAndTheNextMembersFollow)
{
    std::vector<MvMember> members(2);
    // The folder "blocker" cannot be made because a file of that name is created just below.
    members[0].name = "blocker\\a.txt";  // "blocker" is a file, so no directory can be made
    members[0].data = TextData(1000, 1);
    members[1].name = "b.txt";
    members[1].data = TextData(1000, 2);
    fs::create_directories(Path("out"));
    WriteFile(Path("out/blocker"), {'x'});
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    // The call still returns SUCCESS because the data decoded and checked out; the failure to
    // create the file arrives through the error callback.
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);  // the data checked out
    EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{CANTOPENDST});
    EXPECT_EQ(ArchiveExtract(1, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(Read("out/b.txt"), members[1].data);
}

TEST_F(EngineExtract, TargetThatCantBeCreatedOverIsReportedAndTheRunGoesOn)
{
    std::vector<MvMember> members(3);
    members[0].name = "taken";  // a directory stands there
    members[0].data = TextData(1000, 1);
    members[1].name = "locked.txt";  // a read-only file stands there
    members[1].data = TextData(1000, 2);
    members[2].name = "free.txt";
    members[2].data = TextData(1000, 3);
    fs::create_directories(Path("out/taken/inside"));
    WriteFile(Path("out/locked.txt"), {'o', 'l', 'd'});
    // Clearing every write bit makes the existing file read-only.
    fs::permissions(Path("out/locked.txt"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);  // the data checked out
    EXPECT_EQ(ArchiveExtract(1, Out().c_str(), 1), SUCCESS);
    // Both members are reported through the error callback as CANTOPENDST even though both calls
    // returned SUCCESS.
    EXPECT_EQ(g_rec.errors, (std::vector<uint16_t>{CANTOPENDST, CANTOPENDST}));
    EXPECT_EQ(ArchiveExtract(2, Out().c_str(), 1), SUCCESS);
    EXPECT_TRUE(fs::is_directory(Path("out/taken/inside")));
    EXPECT_EQ(Read("out/locked.txt"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(Read("out/free.txt"), members[2].data);
    EXPECT_EQ(FilesUnder("out"),
              (std::vector<std::string>{"free.txt", "locked.txt"}));  // no temporary file left
    fs::permissions(Path("out/locked.txt"), fs::perms::owner_write,
                    fs::perm_options::add);  // so it can be cleaned up
}

TEST_F(EngineExtract, StopFromTheYieldCallbackLeavesNoPartialFile)
{
    std::vector<MvMember> members(1);
    members[0].name = "big";
    // 50,000 bytes of noise take enough yield calls for the stop to come in the middle of the
    // data.
    members[0].data = NoiseData(50000, 3);
    fs::create_directories(Path("out"));
    WriteFile(Path("out/big"), {'o', 'l', 'd'});
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 12)), SUCCESS);
    g_rec.stopAtYield = g_rec.yields + 3;  // the member's first call, one more, then stop
    // The stop is returned as ABORTED_BY_YIELD and reported once, and the old "big" with its three
    // bytes stays.
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), ABORTED_BY_YIELD);
    EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{ABORTED_BY_YIELD});
    EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{"big"});
    EXPECT_EQ(Read("out/big"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(EngineExtract, ExistingFileIsReplaced)
{
    std::vector<MvMember> members(1);
    members[0].name = "f";
    members[0].data = TextData(10, 1);
    fs::create_directories(Path("out"));
    // The existing file is larger than the member, so a file that was only written over from the
    // start would keep extra bytes at its end.
    WriteFile(Path("out/f"), TextData(5000, 2));
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    ASSERT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(Read("out/f"), members[0].data);
    // A single file is left, so no temporary file remains beside it.
    EXPECT_EQ(FilesUnder("out").size(), 1u);
}

TEST_F(EngineExtract, CorruptedStreamsEndInACodeAndNeverRunAway)
{
    std::vector<MvMember> members(3);
    for (int i = 0; i < 3; i++) {
        members[i].name = "m" + std::to_string(i);
        members[i].data = TextData(20000, i);
    }
    Bytes good = EncodeMembers(members, 12);
    // Length of a header written for the same three names with zero sizes; the flips start from
    // that offset.
    size_t header =
        MvWriteHeader({{"m0", "", 0, 0, 0}, {"m1", "", 0, 0, 0}, {"m2", "", 0, 0, 0}}, 12).size();
    int failures = 0;
    // Flips one byte in every 97, each time in a fresh copy of the good archive.
    for (size_t at = header; at < good.size(); at += 97) {
        Bytes bad = good;
        // XOR with 0x5A changes four bits of that byte.
        bad[at] ^= 0x5A;
        g_rec = Recorder();
        ASSERT_EQ(OpenBytes(bad), SUCCESS);
        uint16_t r = SUCCESS;
        // Stops at the first member that fails, since the ones after it are not expected to
        // decode.
        for (int i = 0; i < 3 && r == SUCCESS; i++)
            r = ArchiveExtract(i, Out().c_str(), 1);
        // Whatever was flipped, the run must end with one of these codes.
        EXPECT_TRUE(r == SUCCESS || r == CHECKSUM_FAILURE || r == CORRUPTFILE || r == CANTOPENSRC)
            << ArchiveResultName(r);
        failures += r != SUCCESS;
        ArchiveClose();
    }
    // At least one of the flips must be noticed.
    EXPECT_GT(failures, 0);
}

TEST_F(EngineExtract, DestinationWithBlanksHoldsEveryFileAtEveryMoment)
{
    // The member's data go to a temporary file beside the target, never to the folder
    // before the first blank; looked at from every status call while the data are written.
    std::vector<MvMember> members(1);
    members[0].name = "sub dir\\a.txt";
    members[0].data = TextData(5000, 1);
    std::vector<std::string> outside, temporaries;
    // Runs on every status; at each STATUS_WRITING it takes a snapshot of every file on disk.
    g_rec.onStatus = [&](uint16_t kind) {
        if (kind != STATUS_WRITING)
            return;
        for (const std::string& f : FilesUnder(""))
            if (f != "a.mv" && f.rfind("USB STICK/", 0) != 0)
                outside.push_back(f);
        for (const std::string& f : FilesUnder("USB STICK"))
            temporaries.push_back(f);
    };
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    // The destination's name contains a blank.
    EXPECT_EQ(ArchiveExtract(0, Win(Path("USB STICK")).c_str(), 1), SUCCESS);
    EXPECT_EQ(outside, std::vector<std::string>{});
    ASSERT_FALSE(temporaries.empty());
    // The first temporary file seen lies beside the target in "sub dir", under the name
    // ~mv000.tmp.
    EXPECT_EQ(temporaries[0], "sub dir/~mv000.tmp");
    EXPECT_EQ(Read("USB STICK/sub dir/a.txt"), members[0].data);
}

TEST_F(EngineExtract, TakenTemporaryNamesArePassedOverAndLinksNeverFollowed)
{
    std::vector<MvMember> members(1);
    members[0].name = "f.txt";
    members[0].data = TextData(3000, 2);
    fs::create_directories(Path("out"));
    // An existing file holds the first temporary name, so the engine must pass over it without
    // touching it.
    WriteFile(Path("out/~mv000.tmp"), {'k', 'e', 'e', 'p'});
#ifndef _WIN32
    // A link planted under the next name, pointing outside the destination.
    fs::create_symlink(Path("stolen.txt"), Path("out/~mv001.tmp"));
#endif
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    ASSERT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(Read("out/f.txt"), members[0].data);
    EXPECT_EQ(Read("out/~mv000.tmp"), (Bytes{'k', 'e', 'e', 'p'}));
    // The link's target is never created, so nothing was written through the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("stolen.txt"))));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(Path("out/~mv001.tmp")));
#endif
    // No temporary file is left under the next name either.
    EXPECT_FALSE(fs::exists(Path("out/~mv002.tmp")));
}

TEST_F(EngineExtract, NameEndingInAFolderMakesTheFolderAndNoFile)
{
    // "docs\", "docs\." and "docs\.." name the folder: each is refused as a file, yet the
    // folder is there for the member that follows.
    const char* names[] = {"docs\\", "docs\\.", "docs\\..", "docs\\a.txt"};
    std::vector<MvMember> members;
    for (int i = 0; i < 4; i++) {
        MvMember m;
        m.name = names[i];
        // Each member has 100 bytes of data, so a refusal cannot stem from the member being empty.
        m.data = TextData(100, i);
        members.push_back(m);
    }
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ArchiveExtract(i, Out().c_str(), 1), SUCCESS) << names[i];
    // Each of the first three names is refused as a file and reported once; the fourth is not.
    EXPECT_EQ(g_rec.errors, (std::vector<uint16_t>{CANTOPENDST, CANTOPENDST, CANTOPENDST}));
    // Only the real file appears; the refused names left no file behind.
    EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{"docs/a.txt"});
    EXPECT_EQ(Read("out/docs/a.txt"), members[3].data);
}

TEST_F(EngineExtract, ColonInsideAStoredName)
{
    // Only a drive colon at the very start ends a component; on POSIX a colon is an
    // ordinary character, on Win32 it would open a stream of another file, so the member
    // is refused there. Either way no stray folder appears and the run goes on.
    std::vector<MvMember> members(2);
    members[0].name = "docs\\report:v2.txt";
    members[0].data = TextData(200, 1);
    members[1].name = "docs\\next.txt";
    members[1].data = TextData(200, 2);
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), SUCCESS);
    EXPECT_EQ(ArchiveExtract(1, Out().c_str(), 1), SUCCESS);
    // Only "docs" exists, so the colon made no folder of its own.
    EXPECT_EQ(FoldersUnder("out"), std::vector<std::string>{"docs"});
    // PORT_COLON_IN_NAMES decides which of the two outcomes this port must show.
    if (PORT_COLON_IN_NAMES) {
        EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{});
        EXPECT_EQ(FilesUnder("out"),
                  (std::vector<std::string>{"docs/next.txt", "docs/report:v2.txt"}));
        EXPECT_EQ(Read("out/docs/report:v2.txt"), members[0].data);
    } else {
        EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{CANTOPENDST});
        EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{"docs/next.txt"});
    }
}

TEST_F(EngineExtract, FailedFinalRenameGivesCantWriteItAndLeavesNoTemporary)
{
    // While the member decodes, a folder appears where its file is to go.
    std::vector<MvMember> members(1);
    members[0].name = "f";
    members[0].data = TextData(2000, 3);
    // At each STATUS_WRITING a folder is made where the file is to go, so the final rename cannot
    // succeed.
    g_rec.onStatus = [&](uint16_t kind) {
        if (kind == STATUS_WRITING)
            fs::create_directories(Path("out/f"));
    };
    ASSERT_EQ(OpenBytes(EncodeMembers(members, 10)), SUCCESS);
    EXPECT_EQ(ArchiveExtract(0, Out().c_str(), 1), CANTWRITEIT);
    EXPECT_EQ(g_rec.errors, std::vector<uint16_t>{CANTWRITEIT});
    // No regular file is left, neither the member's file nor its temporary.
    EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{});
    // The folder that blocked the rename is left as it is.
    EXPECT_TRUE(fs::is_directory(Path("out/f")));
}

}  // namespace
