// dcl, the command-line codec: round trips through files, and its errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/codec/codec_util.h"
#include "tests/common/tool_test.h"
#include "tools/common/number_text.h"

using namespace tooltest;

// The dcl command, taken from --dcl= in main; each Run prefixes its arguments with it.
static std::string g_dcl;

namespace {

// Each test gets its own scratch folder, removed in TearDown. Run logs to dir/log, leaves the
// output in `out` and returns the exit status.
class Dcl : public ::testing::Test {
protected:
    fs::path dir = ScratchDir("dcl_test");
    std::string out;
    void TearDown() override { fs::remove_all(dir); }
    int Run(const std::string& args) { return RunCommand(g_dcl + " " + args, dir / "log", &out); }
    std::string P(const char* name) { return (dir / name).string(); }
};

TEST_F(Dcl, RoundTripsFiles)
{
    struct Case {
        const char* flags;
        Bytes data;
    } cases[] = {
        {"", BinaryData(200000)},
        {"--dict 1024", BinaryData(70000)},
        {"--text --dict 2048", TextData(100000)},
        {"--text", TextData(80000)},
        {"", Bytes(100000, 0xEE)},
        {"--text --dict 1024", {}},
    };
    // Each case is imploded, then exploded back and compared byte for byte. The summary must name
    // the original size with thousands separators, e.g. 200000 gives "200,000 bytes)". The empty
    // input must report "0 bytes)".
    for (const Case& c : cases) {
        Save(dir / "in", c.data);
        ASSERT_EQ(Run(std::string("implode ") + c.flags + " " + P("in") + " " + P("in.imp")), 0)
            << out;
        EXPECT_NE(out.find("Imploded"), std::string::npos) << out;
        ASSERT_EQ(Run("explode " + P("in.imp") + " " + P("back")), 0) << out;
        EXPECT_TRUE(Load(dir / "back") == c.data) << c.flags;
        EXPECT_NE(out.find(Thousands(c.data.size()) + " bytes)"), std::string::npos) << out;
    }
}

TEST_F(Dcl, ReportsErrorsNamingTheFile)
{
    Save(dir / "garbage", Bytes{7, 7, 7, 7});
    // Data and file errors exit with 2 and prefix the message with the file's path.
    EXPECT_EQ(Run("explode " + P("garbage") + " " + P("out")), 2);
    EXPECT_NE(out.find(P("garbage") + ": cannot explode: not an implode stream"), std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(dir / "out"));  // no partial output left behind

    Bytes packed = ImplodeBytes(TextData(10000), IMPLODE_TEXT, 4096);
    // Half a valid stream keeps a good header, so explode must report truncation rather than a
    // foreign stream.
    packed.resize(packed.size() / 2);
    Save(dir / "cut", packed);
    EXPECT_EQ(Run("explode " + P("cut") + " " + P("out")), 2);
    EXPECT_NE(out.find("truncated"), std::string::npos) << out;

    EXPECT_EQ(Run("explode " + P("missing") + " " + P("out")), 2);
    EXPECT_NE(out.find(P("missing") + ": cannot open: no such file or directory"),
              std::string::npos)
        << out;
    EXPECT_EQ(Run("implode " + P("cut") + " " + P("no/such/dir/out")), 2);
    EXPECT_NE(out.find("cannot open the folder: no such file or directory"), std::string::npos)
        << out;

    // Usage errors exit with 1: a dictionary size of 512 (the round trips use 1024, 2048 and
    // 4096), an unknown verb, or no arguments.
    EXPECT_EQ(Run("implode --dict 512 " + P("cut") + " " + P("out")), 1);
    EXPECT_EQ(Run("squash " + P("cut")), 1);
    EXPECT_EQ(Run(""), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // This scan runs after InitGoogleTest has taken out gtest's own flags; the 6 skipped
    // characters are "--dcl=".
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--dcl=", 6) == 0)
            g_dcl = argv[i] + 6;
    return RUN_ALL_TESTS();
}
