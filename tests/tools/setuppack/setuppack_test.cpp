// setuppack end to end: build an installer from a script and a folder, then list, test and
// extract it, and see its refusals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "setup/core/formats/dos_time.h"
#include "setup/core/formats/payload.h"
#include "tests/common/tool_test.h"

using namespace tooltest;

static std::string g_setuppack;

namespace {

// Makes n pseudo-random bytes from a linear congruential state that advances once per byte, each
// byte taking bits 16 to 23 of the state. The same seed always gives the same bytes, and different
// seeds give different files, so each test's inputs are repeatable.
Bytes Noise(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto& c : b) {
        seed = seed * 1103515245 + 12345;
        c = (uint8_t)(seed >> 16);
    }
    return b;
}

// Each test starts from a fresh scratch folder. It holds a stub image with one signature copy, a
// files folder and an UNPACK.INI naming those files. Run invokes the tool with arguments and keeps
// what it printed in out.
class SetuppackTest : public ::testing::Test {
protected:
    fs::path dir = ScratchDir("setuppack_test");
    std::string out;  // what the last run printed, both streams
    // Tests open this themselves to inspect a built installer, and must call PayloadClose before
    // the next open.
    PayloadReader reader;  // for a look at what was built

    void SetUp() override
    {
        // Removing first means leftovers from an earlier run that stopped midway cannot change
        // what this test sees.
        fs::remove_all(dir);
        fs::create_directories(dir / "files");
        Bytes image = Noise(3000, 1);
        // Exactly one signature copy sits at offset 1000 of the 3000 noise bytes.
        // BuildRefusesWhatSetupCouldNotUse shows that build refuses an image with zero or two
        // copies.
        std::memcpy(image.data() + 1000, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
        Save(dir / "image.exe", image);
        std::string text;
        // There are 3000 CRLF lines whose numbers cycle through 0 to 36, giving highly repetitive
        // text for the script's "A" (text) packing.
        for (int i = 0; i < 3000; i++)
            text +=
                "Line " + std::to_string(i % 37) + " of the readme, with words that repeat.\r\n";
        Save(dir / "files" / "ReadMe.txt", text);
        // This is 70000 noise bytes with a 20000-byte zero run in the middle; the script sizes
        // this file as 70000.
        Bytes binary = Noise(70000, 2);
        for (size_t i = 20000; i < 40000; i++)
            binary[i] = 0;  // a run far longer than the longest match
        Save(dir / "files" / "QUORCORE.DLL", binary);
        Save(dir / "files" / "FRNINLIB.DLL", Noise(5000, 3));
        Save(dir / "files" / "QUORREAD.REG",
             std::string("REGEDIT\r\nHKEY_CLASSES_ROOT\\.qdf = Quorvin.Document\r\n"));
        Save(dir / "files" / "EMPTY.DAT", std::string());
        // The sizes in the script match the files written above: 3000 for the image, 5000, 52 for
        // the registration text, 70000 and the readme's length. README.TXT and QUORCORE.DLL each
        // appear in two sections. SETUP.EXE is not in the files folder, and the tests expect its
        // member to hold the image bytes.
        Save(dir / "UNPACK.INI",
             "[InstallOptions]\r\nProduct=OQ2.0\r\nMarket=ROM\r\nViewerVersion=Full\r\n"
             "[InstallPgm]\r\n1=1,SETUP.EXE,3000,N,.\r\n"
             "Language-1-1=English,OQINLIB.DLL,1,FRNINLIB.DLL,5000,B,TEMP_DIR\r\n"
             "[ViewerPgm]\r\nRegedit=1,QUORREAD.REG,52,A,.\r\n1=1,QUORCORE.DLL,70000,B,.\r\n"
             "2=1,README.TXT," +
                 std::to_string(text.size()) +
                 ",A,.\r\n3=1,EMPTY.DAT,0,x,.\r\n"
                 "[HelpFile]\r\n1=1,README.TXT," +
                 std::to_string(text.size()) + ",A,.\r\n2=1,QUORCORE.DLL,70000,x,.\r\n");
        // A read-only source lets the tests check that the read-only attribute is stored and
        // restored on extraction.
        chmod((dir / "files" / "QUORCORE.DLL").c_str(), 0444);  // read-only
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the tool's exit status. Both output streams go through out.txt into out, which each
    // call overwrites.
    int Run(const std::string& args)
    {
        return RunCommand(g_setuppack + " " + args, dir / "out.txt", &out);
    }
    std::string Build()
    {
        return "build --image " + (dir / "image.exe").string() + " --script " +
               (dir / "UNPACK.INI").string() + " --files " + (dir / "files").string() + " -o " +
               (dir / "SETUP.EXE").string();
    }
};

TEST_F(SetuppackTest, BuildsAnInstallerThatExtractsToTheOriginalFiles)
{
    ASSERT_EQ(Run(Build()), 0) << out;
    Bytes setup = Load(dir / "SETUP.EXE");
    Bytes image = Load(dir / "image.exe");
    // The installer starts with the unchanged image bytes, and the payload is appended after them.
    ASSERT_GT(setup.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), setup.begin()));

    // A return of 1 means the payload directory was found and read.
    ASSERT_EQ(PayloadOpen(&reader, (dir / "SETUP.EXE").c_str()), 1);
    std::vector<std::string> names;
    for (int i = 0; i < PayloadCount(&reader); i++) {
        const PayloadEntry* e = PayloadEntryAt(&reader, i);
        names.push_back(e->name);
        // The time value is the DOS stamp under setup's zone rule, so that an installed
        // file carrying the member's stamp compares equal.
        EXPECT_EQ(e->time, DosTimeToSeconds(e->dosDate, e->dosTime)) << e->name;
    }
    // Script order; the later README.TXT and QUORCORE.DLL entries ("x" packs like "B")
    // share the members of the first ones.
    EXPECT_EQ(names,
              (std::vector<std::string>{"SETUP.EXE", "FRNINLIB.DL_", "QUORCORE.DL_", "README.TX_",
                                        "EMPTY.DA_", "QUORREAD.RE_", "UNPACK.INI"}));
    // Bit 0 of the stored attributes is the DOS read-only flag. It is set for the file made
    // read-only in SetUp and clear for the writable readme.
    uint16_t attr = 0;
    ASSERT_TRUE(PayloadGetAttributes(&reader, "QUORCORE.DL_", &attr));
    EXPECT_EQ(attr & 1, 1);
    ASSERT_TRUE(PayloadGetAttributes(&reader, "README.TX_", &attr));
    EXPECT_EQ(attr & 1, 0);
    // "A" packs in text mode, "B" and other letters in binary mode, dictionary 4096.
    uint8_t head[2];
    PayloadOpenMember(&reader, "README.TX_");
    PayloadRead(&reader, head, 2, nullptr);
    // The 1 and 6 are the text-mode and dictionary header bytes. EMPTY.DA_, whose script letter is
    // "x", still carries a header, with mode 0 for binary.
    EXPECT_EQ(head[0], 1);
    EXPECT_EQ(head[1], 6);
    PayloadOpenMember(&reader, "EMPTY.DA_");
    PayloadRead(&reader, head, 2, nullptr);
    EXPECT_EQ(head[0], 0);
    // SETUP.EXE is stored with the letter "N", and its member size equals the image size.
    EXPECT_EQ(PayloadGetSize(&reader, "SETUP.EXE"), (uint32_t)image.size());
    PayloadClose(&reader);

    // The l command lists all 7 members. Its output also shows each member's output name, such as
    // README.TXT for README.TX_.
    EXPECT_EQ(Run("l " + (dir / "SETUP.EXE").string()), 0);
    EXPECT_NE(out.find("QUORCORE.DL_"), std::string::npos) << out;
    EXPECT_NE(out.find("Listed 7 members"), std::string::npos) << out;
    EXPECT_NE(out.find("README.TXT"), std::string::npos)
        << out;  // the output name beside the stored one
    // The t command unpacks every member and checks it without writing anything.
    EXPECT_EQ(Run("t " + (dir / "SETUP.EXE").string()), 0) << out;
    EXPECT_NE(out.find("Tested 7 members: all good"), std::string::npos) << out;

    // Extraction restores the original names and contents. The read-only file keeps its mode, and
    // its stamp is within DOS's 2-second resolution.
    ASSERT_EQ(Run("x " + (dir / "SETUP.EXE").string() + " -d " + (dir / "x").string()), 0) << out;
    EXPECT_EQ(Load(dir / "x" / "README.TXT"), Load(dir / "files" / "ReadMe.txt"));
    EXPECT_EQ(Load(dir / "x" / "QUORCORE.DLL"), Load(dir / "files" / "QUORCORE.DLL"));
    EXPECT_EQ(Load(dir / "x" / "FRNINLIB.DLL"), Load(dir / "files" / "FRNINLIB.DLL"));
    EXPECT_EQ(Load(dir / "x" / "EMPTY.DAT"), Bytes{});
    EXPECT_EQ(Load(dir / "x" / "SETUP.EXE"), image);
    EXPECT_EQ(Load(dir / "x" / "UNPACK.INI"), Load(dir / "UNPACK.INI"));
    struct stat a, b;
    ASSERT_EQ(stat((dir / "x" / "QUORCORE.DLL").c_str(), &a), 0);
    ASSERT_EQ(stat((dir / "files" / "QUORCORE.DLL").c_str(), &b), 0);
    EXPECT_EQ(a.st_mtime / 2, b.st_mtime / 2);  // DOS times count in 2-second steps
    // None of the write bits survive for the file stored with the read-only attribute.
    EXPECT_EQ(a.st_mode & 0222, 0u);

    // --raw keeps the stored bytes under the member names; names select members.
    fs::create_directories(dir / "raw");
    // Member names are matched case-insensitively, so "readme.tx_" selects README.TX_. Only the
    // named members are written.
    ASSERT_EQ(Run("x " + (dir / "SETUP.EXE").string() + " --raw -d " + (dir / "raw").string() +
                  " readme.tx_ UNPACK.INI"),
              0)
        << out;
    EXPECT_TRUE(fs::exists(dir / "raw" / "README.TX_"));
    EXPECT_TRUE(fs::exists(dir / "raw" / "UNPACK.INI"));
    EXPECT_FALSE(fs::exists(dir / "raw" / "QUORCORE.DL_"));
    // A raw member still begins with the packed stream's text-mode byte, so --raw wrote it without
    // unpacking.
    EXPECT_EQ(Load(dir / "raw" / "README.TX_")[0], 1);
    // Naming an unknown member exits with 1, and the message names that member.
    EXPECT_EQ(
        Run("x " + (dir / "SETUP.EXE").string() + " -d " + (dir / "raw").string() + " NOSUCH.TXT"),
        1);
    EXPECT_NE(out.find("NOSUCH.TXT: no such member"), std::string::npos) << out;
}

TEST_F(SetuppackTest, TestNamesTheMembersThatFail)
{
    ASSERT_EQ(Run(Build()), 0) << out;
    ASSERT_EQ(PayloadOpen(&reader, (dir / "SETUP.EXE").c_str()), 1);
    int index;
    // The data offset is the first stored byte of the member, which is its literal-mode byte.
    ASSERT_TRUE(PayloadFind(&reader, "QUORCORE.DL_", &index));
    int64_t at = PayloadDataOffset(&reader, index);
    PayloadClose(&reader);
    Bytes setup = Load(dir / "SETUP.EXE");
    setup[(size_t)at] = 7;  // not a literal mode
    Save(dir / "SETUP.EXE", setup);
    // A failed member makes t exit with 2. The summary counts the failures, and the message names
    // the failing member.
    EXPECT_EQ(Run("t " + (dir / "SETUP.EXE").string()), 2);
    EXPECT_NE(out.find("QUORCORE.DL_: failed: not an implode stream"), std::string::npos) << out;
    EXPECT_NE(out.find("1 failed"), std::string::npos) << out;

    // UNPACK.INI is the last member in the directory order checked above, so cutting 100 bytes off
    // the end removes part of its data.
    setup.resize(setup.size() - 100);  // the last members lose their data
    Save(dir / "SETUP.EXE", setup);
    EXPECT_EQ(Run("t " + (dir / "SETUP.EXE").string()), 2);
    EXPECT_NE(out.find("UNPACK.INI: failed: archive ends early (truncated)"), std::string::npos)
        << out;

    // The bare image carries the signature but no payload, so l refuses it with exit 2, as it does
    // an unopenable path.
    EXPECT_EQ(Run("l " + (dir / "image.exe").string()), 2);
    EXPECT_NE(out.find("not a one-file installer"), std::string::npos) << out;
    EXPECT_EQ(Run("l " + (dir / "missing.exe").string()), 2);
    EXPECT_NE(out.find("missing.exe: cannot open: no such file or directory"), std::string::npos)
        << out;
}

TEST_F(SetuppackTest, BuildRefusesWhatSetupCouldNotUse)
{
    // Missing required options is a usage error and exits with 1. Failures while processing exit
    // with 2, as below.
    EXPECT_EQ(Run("build --image x"), 1);  // usage

    // A new seed and no copied signature leave 0 copies. The message reports the count, and no
    // output file is created.
    Save(dir / "image.exe", Noise(500, 9));  // no signature constant in the image
    EXPECT_EQ(Run(Build()), 2);
    EXPECT_NE(out.find("0 times"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "SETUP.EXE"));

    Bytes twice = Noise(500, 9);
    std::memcpy(twice.data(), PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    std::memcpy(twice.data() + 100, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    Save(dir / "image.exe", twice);
    EXPECT_EQ(Run(Build()), 2);
    // Cutting to 99 bytes drops the copy at offset 100, so only the one at the start can remain.
    twice.resize(99);
    Save(dir / "image.exe", twice);

    // The cases are a file missing from the folder, an entry with too few fields, two names that
    // map to one member (README.TXT and README.TXX both become README.TX_), and a name outside
    // 8.3.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"[ViewerPgm]\r\n1=1,NOTHERE.DLL,5,N,.\r\n", "NOTHERE.DLL is not in"},
        {"[ViewerPgm]\r\n1=1,README.TXT\r\n", "not a file entry"},
        {"[ViewerPgm]\r\n1=1,README.TXT,5,A,.\r\n2=1,README.TXX,5,A,.\r\n",
         "member README.TX_ would hold"},
        {"[ViewerPgm]\r\n1=1,ReadMe.Text,5,N,.\r\n", "not an 8.3 file name"},
    };
    // These files are created so that the cases below fail on their name rules, not because a file
    // is missing.
    Save(dir / "files" / "README.TXX", std::string("other"));
    Save(dir / "files" / "ReadMe.Text", std::string("other"));
    for (const Case& c : cases) {
        Save(dir / "UNPACK.INI", std::string(c.script));
        EXPECT_EQ(Run(Build()), 2) << c.script;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }

    // A stored member of 2 GiB (a sparse file): refused before anything is read or written.
    fs::resize_file(dir / "files" / "README.TXX", 0x80000000ull);
    Save(dir / "UNPACK.INI", std::string("[ViewerPgm]\r\n1=1,README.TXX,5,N,.\r\n"));
    EXPECT_EQ(Run(Build()), 2);
    EXPECT_NE(out.find("README.TXX: too large: a payload member holds at most 2 GiB - 1 bytes"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / "SETUP.EXE"));

    // F1.BIN to F99.BIN make 99 members, and with the script that is 100, one over the limit.
    std::string many = "[ViewerPgm]\r\n";
    for (int i = 1; i <= 99; i++) {
        std::string name = "F" + std::to_string(i) + ".BIN";
        Save(dir / "files" / name, std::string("x"));
        many += std::to_string(i) + "=1," + name + ",1,N,.\r\n";
    }
    Save(dir / "UNPACK.INI", many);  // 99 files and the script itself: 100 members
    EXPECT_EQ(Run(Build()), 2);
    EXPECT_NE(out.find("at most 99"), std::string::npos) << out;
}

TEST_F(SetuppackTest, AFileSizeLimitLeavesNoPartialFile)
{
    ASSERT_EQ(Run(Build()), 0) << out;
    // With SIGXFSZ ignored a write past the limit fails with EFBIG instead of ending the
    // process: the members too large fail, and nothing partial stays behind.
    EXPECT_EQ(RunCommand("trap '' XFSZ; ulimit -f 8; " + g_setuppack + " x " +
                             (dir / "SETUP.EXE").string() + " -d " + (dir / "x").string(),
                         dir / "out.txt", &out),
              2)
        << out;
    // The shell's ulimit -f counts 512-byte blocks, so 8 allows 4096 bytes. That is far below
    // QUORCORE.DLL's 70000.
    EXPECT_NE(out.find("QUORCORE.DLL: cannot write: file too large"), std::string::npos) << out;
    // Not ignored, the signal ends the run, and takes the temporary file with it.
    EXPECT_EQ(RunCommand("ulimit -f 8; " + g_setuppack + " x " + (dir / "SETUP.EXE").string() +
                             " -d " + (dir / "x").string(),
                         dir / "out.txt", &out),
              128 + SIGXFSZ)
        << out;
    // After the signal killed the run, neither large file remains under its final name.
    EXPECT_FALSE(fs::exists(dir / "x" / "QUORCORE.DLL"));
    EXPECT_FALSE(fs::exists(dir / "x" / "README.TXT"));
    // Any file that does exist must equal its source byte for byte. Names are mapped back to the
    // image, the script or the files folder.
    for (const auto& f : fs::directory_iterator(dir / "x")) {
        std::string name = f.path().filename().string();
        fs::path source = name == "SETUP.EXE"    ? dir / "image.exe"
                          : name == "UNPACK.INI" ? dir / "UNPACK.INI"
                                                 : dir / "files" / name;
        EXPECT_TRUE(fs::exists(source) && Load(f.path()) == Load(source))
            << name;  // complete, or not there
    }
}

TEST_F(SetuppackTest, ExtractKeepsNamesInsideTheFolder)
{
    // A payload whose directory names a file outside the destination.
    std::string text = PAYLOAD_SIGNATURE + std::string(61, 'x') + PAYLOAD_SIGNATURE;
    // The file is built by hand: two signature copies with 61 filler bytes between, then the bytes
    // 1 and 0, one encoded directory entry of size 3 named "../EVIL.TXT", and data framed by 0xFF
    // bytes.
    Bytes file(text.begin(), text.end());
    file.push_back(1);
    file.push_back(0);
    PayloadEntry e{};
    e.size = 3;
    std::strcpy(e.name, "../EVIL.TXT");
    uint8_t raw[PAYLOAD_ENTRY_SIZE];
    PayloadEncodeEntry(&e, raw);
    file.insert(file.end(), raw, raw + sizeof raw);
    const uint8_t data[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF};
    file.insert(file.end(), data, data + sizeof data);
    Save(dir / "evil.exe", file);
    fs::create_directories(dir / "x");
    // A name containing a path part is refused with exit 2, and nothing is written in the folder
    // above x.
    EXPECT_EQ(Run("x " + (dir / "evil.exe").string() + " -d " + (dir / "x").string()), 2);
    EXPECT_NE(out.find("../EVIL.TXT: not extracted: not a plain file name"), std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / "EVIL.TXT"));
}

}  // namespace

TEST_F(SetuppackTest, PlanFromTheInstallerAndFromTheFolderAgree)
{
    ASSERT_EQ(Run(Build()), 0) << out;
    // The destination and Windows folders are fixed so that both plans resolve the same target
    // paths.
    const std::string machine = " --json --destination 'C:\\APP' --windows 'C:\\WIN'";
    ASSERT_EQ(Run("plan " + (dir / "SETUP.EXE").string() + machine), 0) << out;
    const std::string fromInstaller = out;
    ASSERT_EQ(Run("plan --script " + (dir / "UNPACK.INI").string() + " --files " +
                  (dir / "files").string() + machine),
              0)
        << out;
    // The plan read from the installer and the plan read from the script and folder must be
    // identical text.
    EXPECT_EQ(out, fromInstaller);

    // Installed sizes (the packed members exploded), the members' dates, the registration
    // file's entries.
    ASSERT_EQ(PayloadOpen(&reader, (dir / "SETUP.EXE").c_str()), 1);
    int index;
    const PayloadEntry* e = PayloadFind(&reader, "QUORCORE.DL_", &index);
    ASSERT_TRUE(e);
    char date[32];
    // This takes the DOS fields apart: year minus 1980 in the top 7 date bits, then month and day;
    // hours, minutes, and seconds halved in the time word.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (e->dosDate >> 9),
                  (e->dosDate >> 5) & 15, e->dosDate & 31, e->dosTime >> 11, (e->dosTime >> 5) & 63,
                  (e->dosTime & 31) * 2);
    // The text-packed readme must report its full original size, not its packed size.
    const std::string readmeSize = std::to_string(fs::file_size(dir / "files" / "ReadMe.txt"));
    for (const std::string& expected : std::vector<std::string>{
             "\"kind\": \"file\", \"member\": \"QUORCORE.DL_\", \"target\": "
             "\"C:\\\\APP\\\\QUORCORE.DLL\", \"size\": 70000, "
             "\"packing\": \"binary\", \"date\": \"" +
                 std::string(date) + "\"",
             "\"target\": \"C:\\\\APP\\\\README.TXT\", \"size\": " + readmeSize +
                 ", \"packing\": \"text\"",
             "\"target\": \"C:\\\\APP\\\\EMPTY.DAT\", \"size\": 0, \"packing\": \"other\"",
             "\"entries\": [{\"key\": \"HKEY_CLASSES_ROOT\\\\.qdf\", \"value\": "
             "\"Quorvin.Document\"}]",
             "\"value\": \"C:\\\\APP\\\\QUORREAD.EXE ^.PDF\"", "\"required_kb\": "})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    PayloadClose(&reader);

    // A free space of 10 KB is far below what the files need. The human-readable plan still exits
    // with 0 but says the space question is asked.
    ASSERT_EQ(Run("plan " + (dir / "SETUP.EXE").string() + " --destination 'C:\\APP' --free-kb 10"),
              0)
        << out;
    EXPECT_NE(out.find("file     C:\\APP\\QUORCORE.DLL  70,000 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("the space question is asked"), std::string::npos) << out;
}

TEST_F(SetuppackTest, PlanRefusals)
{
    ASSERT_EQ(Run(Build()), 0) << out;
    const std::string setup = (dir / "SETUP.EXE").string() + " --destination 'C:\\APP'";
    // An installer whose script lost its options section, and such a script beside files.
    Bytes image = Load(dir / "SETUP.EXE");
    std::string text(image.begin(), image.end());
    size_t at = text.find("[InstallOptions]");
    ASSERT_NE(at, std::string::npos);
    image[at + 1] = 'X';
    Save(dir / "DAMAGED.EXE", image);
    Save(dir / "BARE.INI", std::string("[ViewerPgm]\r\n1=1,EMPTY.DAT,0,N,.\r\n"));
    const std::string files = " --files " + (dir / "files").string();
    // Bad arguments exit with 1, and inputs that cannot be planned exit with 2. An empty names
    // field only requires that some message was printed.
    struct Case {
        std::string args;
        int code;
        std::string names;  // what the message names
    } cases[] = {
        {"plan " + (dir / "DAMAGED.EXE").string(), 2, "DAMAGED.EXE: cannot plan"},
        {"plan --script " + (dir / "BARE.INI").string() + files, 2, "BARE.INI: cannot plan"},
        {"plan " + setup + " --type-manager 9.9.9", 1, "9.9.9"},
        {"plan " + setup + " --type-manager loaded:3.0x", 1, "3.0x"},
        {"plan " + setup + " --language Klingon", 1, ""},
        {"plan " + setup + " --language 12", 1, ""},
        {"plan " + setup + " --components viewer,bogus", 1, ""},
        {"plan " + setup + " --type-manager 3", 1, ""},
        {"plan " + (dir / "SETUP.EXE").string() + " --destination relative", 1, ""},
        {"plan " + setup + " --script " + (dir / "UNPACK.INI").string(), 1, ""},
        {"plan", 1, ""},
        {"plan " + (dir / "missing.exe").string(), 2, ""},
        {"plan " + (dir / "UNPACK.INI").string(), 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << c.args << "\n" << out;
        EXPECT_NE(out, "") << c.args;
        EXPECT_NE(out.find(c.names), std::string::npos) << c.args << "\n" << out;
    }
    // Accepted spellings.
    for (const char* ok :
         {" --language french", " --language 2", " --language 11", " --type-manager loaded:3.01",
          " --components viewer,help --network-node"})
        EXPECT_EQ(Run("plan " + setup + ok), 0) << ok << "\n" << out;
}

// Script text reaches the terminal with its control characters escaped, in the plan and in
// the messages.
TEST_F(SetuppackTest, PlanShowsControlCharactersEscaped)
{
    Bytes raw = Load(dir / "UNPACK.INI");
    std::string script(raw.begin(), raw.end());
    // The 13 characters replaced are exactly "Product=OQ2.0". The new text puts an escape sequence
    // and a BEL into Product and a 0x1A byte into a DefAppDir line.
    script.replace(script.find("Product=OQ2.0"), 13,
                   "Product=OQ\x1B]0;title\x07\r\nDefAppDir=\\FUZ\x1A\\APP");
    // This appended line carries ESC in a section name and DEL in a value, so the plan has more
    // script text to display.
    script += "[ViewerPgm]\r\nINI-1=QUORREAD.INI,Sec\x1B[2J,Key,Value\x7F\r\n";
    Save(dir / "CONTROL.INI", script);
    const std::string plan =
        "plan --script " + (dir / "CONTROL.INI").string() + " --files " + (dir / "files").string();
    // With a destination the plan succeeds and shows the escaped Product and INI values. Without
    // one it exits with 2, and its message shows the DefAppDir text escaped.
    struct Case {
        std::string args;
        int code;
        std::vector<const char*> shown;
    } cases[] = {
        {plan + " --destination 'C:\\APP'",
         0,
         {"OQ\\033]0;title\\007", "[Sec\\033[2J]", "Value\\177"}},
        {plan, 2, {"FUZ\\032"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.code) << out;
        // None of the raw control bytes may reach the output. They must appear only as backslash
        // octal escapes such as \033.
        for (char control : {'\x1A', '\x1B', '\x07', '\x7F'})
            EXPECT_EQ(out.find(control), std::string::npos) << out;
        for (const char* shown : c.shown)
            EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags from argv. Then 12 is the length of
    // "--setuppack=", and the rest of the argument is the tool's path.
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--setuppack=", 12) == 0)
            g_setuppack = argv[i] + 12;
    return RUN_ALL_TESTS();
}
