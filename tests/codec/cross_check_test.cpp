// Our codec against independent implementations from the package registries: Debian's
// dynamite (explode, binary mode only) and npm's node-pkware (explode and implode).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/codec/codec_util.h"
#include "tests/common/tool_test.h"

using namespace tooltest;

// The node-pkware command, set in main from --node-pkware= and placed at the front of each command
// line the tests run.
static std::string g_nodePkware;

namespace {

class CrossCheck : public ::testing::Test {
protected:
    fs::path dir = ScratchDir("implode_cross");
    Bytes data;
    void SetUp() override
    {
        // 180000 bytes, 90000 of text followed by 90000 of binary, so every stream carries both
        // kinds.
        data = TextData(90000);
        Bytes b = BinaryData(90000);
        data.insert(data.end(), b.begin(), b.end());
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns RunCommand's status. On a nonzero status it first prints the command and its
    // captured output, and the assertion at the call site then reports the failure.
    int Run(const std::string& command)
    {
        std::string output;
        int status = RunCommand(command, dir / "log.txt", &output);
        if (status != 0)  // what the peer said is the first thing one wants to see
            std::cerr << command << " exited with " << status << ":\n" << output << "\n";
        return status;
    }
};

// Names a mode for failure messages; any mode other than text is called binary.
const char* ModeName(int mode) { return mode == IMPLODE_TEXT ? "text" : "binary"; }

TEST_F(CrossCheck, DynamiteDecodesOurBinaryStreams)
{
    for (unsigned dict : {1024u, 2048u, 4096u}) {
        Save(dir / "in.imp", ImplodeBytes(data, IMPLODE_BINARY, dict));
        // Removed first, so that output left over from the previous dictionary cannot pass the
        // comparison if dynamite writes nothing.
        std::remove((dir / "out").c_str());
        ASSERT_EQ(Run("dynamite " + (dir / "in.imp").string() + " " + (dir / "out").string()), 0)
            << dict;
        EXPECT_TRUE(Load(dir / "out") == data) << dict;
    }
}

TEST_F(CrossCheck, NodePkwareDecodesOurStreams)
{
    for (int mode : {IMPLODE_BINARY, IMPLODE_TEXT})
        for (unsigned dict : {1024u, 2048u, 4096u}) {
            Save(dir / "in.imp", ImplodeBytes(data, mode, dict));
            std::remove((dir / "out").c_str());
            ASSERT_EQ(Run(g_nodePkware + " explode " + (dir / "in.imp").string() + " --output " +
                          (dir / "out").string()),
                      0)
                << ModeName(mode) << " " << dict;
            EXPECT_TRUE(Load(dir / "out") == data) << ModeName(mode) << " " << dict;
        }
}

TEST_F(CrossCheck, WeDecodeNodePkwareStreams)
{
    Save(dir / "in", data);
    const char* sizes[] = {"--small", "--medium", "--large"};
    for (int mode : {IMPLODE_BINARY, IMPLODE_TEXT})
        for (int d = 0; d < 3; d++) {
            std::remove((dir / "out.imp").c_str());
            ASSERT_EQ(Run(g_nodePkware + " implode " + (dir / "in").string() +
                          (mode ? " --ascii " : " --binary ") + sizes[d] + " --output " +
                          (dir / "out.imp").string()),
                      0)
                << ModeName(mode) << " " << sizes[d];
            Bytes packed = Load(dir / "out.imp");
            ASSERT_GE(packed.size(), 2u);
            // Byte 0 of the stream is the literal mode. It matches mode because IMPLODE_BINARY is
            // 0 and IMPLODE_TEXT is 1, which the --ascii choice above also relies on.
            EXPECT_EQ(packed[0], mode);
            // Byte 1 is the dictionary code: --small gives 4 (1024), --medium 5 (2048) and --large
            // 6 (4096), the same codes implode_test expects from our encoder.
            EXPECT_EQ(packed[1], 4 + d);
            Bytes out;
            EXPECT_EQ(ExplodeBytes(packed, &out), EXPLODE_OK) << ModeName(mode) << " " << sizes[d];
            EXPECT_TRUE(out == data) << ModeName(mode) << " " << sizes[d];
        }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed the flags it recognises, so only the remaining arguments
    // are scanned. 14 is the length of "--node-pkware=", and the value is whatever follows it.
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--node-pkware=", 14) == 0)
            g_nodePkware = argv[i] + 14;
    return RUN_ALL_TESTS();
}
