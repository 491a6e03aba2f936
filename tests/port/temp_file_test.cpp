// Temporary files beside a target, on the in-memory port (which keeps the Windows rule that
// an open file cannot be deleted): fresh names made exclusively, stale ones of a killed run
// removed, nothing else touched.
#include "port/file_port.h"
#include "port/file_port_memory.h"
#include "port/temp_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TempFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemPortReset();
        ForgetSweptFolders();
        ASSERT_EQ(PortMakeDirectory("C:\\DIR"), 1);
    }
    static bool Exists(const std::string& path) { return PortGetAttributes(path.c_str()) >= 0; }
};

TEST_F(TempFile, NamesOfTheTemporaryForm)
{
    struct {
        const char* name;
        bool temp;
    } cases[] = {{"~QV1A2F.TMP", true},   {"~qv00ff.tmp", true},
                 {"~QV12345.TMP", false}, {"~QVR0002.tmp", false},
                 {"~QV12G4.TMP", false},  {"~QUORINI.TMP", false},
                 {"~QV1234.TMPX", false}, {"QV1234.TMP", false},
                 {"~QV1234.INI", false},  {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsTempFileName(c.name), c.temp) << c.name;
}

TEST_F(TempFile, FreshNameBesideTheTargetStaleOnesRemovedOthersKept)
{
    // Left by a killed run: two stale temporary files; the user's own files, one of them
    // with the fixed name older builds used.
    const char* stale[] = {"C:\\DIR\\~QV0001.TMP", "C:\\DIR\\~qv00aa.tmp"};
    const char* others[] = {"C:\\DIR\\~QUORINI.TMP", "C:\\DIR\\WIN.INI", "C:\\OTHER.TMP",
                            "C:\\~QV0002.TMP"};  // the last one is in another folder
    for (const char* name : stale)
        ASSERT_EQ(MemPortPutFile(name, "left", 4), 1);
    for (const char* name : others)
        ASSERT_EQ(MemPortPutFile(name, "user", 4), 1);

    char temp[260];
    PortHandle h = CreateTempBeside("C:\\DIR\\WIN.INI", temp, sizeof temp);
    ASSERT_NE(h, PORT_NO_HANDLE);
    std::string name = temp;
    EXPECT_EQ(name.rfind("C:\\DIR\\", 0), 0u) << name;
    EXPECT_TRUE(IsTempFileName(name.c_str() + 7)) << name;
    EXPECT_EQ(MemPortFile(temp)->size(), 0u);
    for (const char* name : stale)
        EXPECT_FALSE(Exists(name)) << name;
    for (const char* name : others) {
        const std::vector<uint8_t>* f = MemPortFile(name);
        EXPECT_TRUE(f && std::string(f->begin(), f->end()) == "user") << name;
    }

    // A second one while the first is open: another name, and the open one survives the
    // sweep (on Windows an open file cannot be deleted).
    char second[260];
    PortHandle h2 = CreateTempBeside("C:\\DIR\\WIN.INI", second, sizeof second);
    ASSERT_NE(h2, PORT_NO_HANDLE);
    EXPECT_NE(std::string(second), name);
    EXPECT_TRUE(Exists(name));
    PortClose(h);
    PortClose(h2);
    EXPECT_EQ(RemoveStaleTempFiles("C:\\DIR\\"), 2);
}

// A folder is swept at the run's first temporary file in it, not at every one: a stale file
// found there later was not left by a killed run before this one began.
TEST_F(TempFile, EachFolderIsSweptOncePerRun)
{
    ASSERT_EQ(PortMakeDirectory("C:\\TWO"), 1);
    char temp[260];
    for (const char* target : {"C:\\DIR\\A.INI", "C:\\DIR\\B.INI", "C:\\TWO\\C.INI"}) {
        ASSERT_EQ(MemPortPutFile("C:\\DIR\\~QV0001.TMP", "left", 4), 1);
        ASSERT_EQ(MemPortPutFile("C:\\TWO\\~QV0001.TMP", "left", 4), 1);
        PortHandle h = CreateTempBeside(target, temp, sizeof temp);
        ASSERT_NE(h, PORT_NO_HANDLE);
        PortClose(h);
        ASSERT_EQ(PortDeleteFile(temp), 1);
    }
    // DIR was swept at A.INI only, TWO at C.INI.
    EXPECT_TRUE(Exists("C:\\DIR\\~QV0001.TMP"));
    EXPECT_FALSE(Exists("C:\\TWO\\~QV0001.TMP"));
    ForgetSweptFolders();  // the next run
    PortClose(CreateTempBeside("C:\\DIR\\A.INI", temp, sizeof temp));
    EXPECT_FALSE(Exists("C:\\DIR\\~QV0001.TMP"));
}

TEST_F(TempFile, NoFolderNoFile)
{
    char temp[260] = "x";
    EXPECT_EQ(CreateTempBeside("C:\\MISSING\\A.INI", temp, sizeof temp), PORT_NO_HANDLE);
    EXPECT_STREQ(temp, "");
    EXPECT_EQ(CreateTempBeside("C:\\DIR\\A.INI", temp, 8), PORT_NO_HANDLE);  // path too long
    EXPECT_EQ(MemPortOpenHandles(), 0);
}

}  // namespace
