// The file port's behaviour that the cores rely on, natively and under Wine.
#include "file_port.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
static std::string TempDir()
{
    char buf[MAX_PATH];
    GetTempPathA(sizeof buf, buf);
    std::string d = std::string(buf) + "porttest";
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}
#else
#include <unistd.h>
static std::string TempDir()
{
    char tmpl[] = "/tmp/porttest.XXXXXX";
    return mkdtemp(tmpl);
}
#endif

TEST(FilePort, WriteReadSeekAndDosTimeRoundTrip)
{
    std::string dir = TempDir();
    std::string name = dir + "\\sub";
    ASSERT_EQ(PortMakeDirectory(name.c_str()), 1);
    EXPECT_EQ(PortMakeDirectory(name.c_str()), 0) << "an existing directory is not made again";
    name += "\\caf\xE9.txt";  // an accented name in the Windows character set
    PortHandle h = PortCreate(name.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE);
    EXPECT_EQ(PortWrite(h, "hello world", 11), 11);
    EXPECT_EQ(PortSeek(h, 6, PORT_SEEK_SET), 6);
    char buf[16] = {};
    EXPECT_EQ(PortRead(h, buf, sizeof buf), 5) << "a short read means end of file";
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(PortGetSize(h), 11);
    // The end set at the position: cut, then grown with zeros.
    for (int64_t end : {5, 8}) {
        ASSERT_EQ(PortSeek(h, end, PORT_SEEK_SET), end);
        EXPECT_EQ(PortSetEnd(h), 1);
        EXPECT_EQ(PortGetSize(h), end);
    }
    ASSERT_EQ(PortSeek(h, 0, PORT_SEEK_SET), 0);
    EXPECT_EQ(PortRead(h, buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 8), std::string("hello\0\0\0", 8));
    ASSERT_EQ(PortSeek(h, 0, PORT_SEEK_END), 8);
    EXPECT_EQ(PortWrite(h, "!", 1), 1);
    EXPECT_EQ(PortGetSize(h), 9);
    const uint16_t date = (14 << 9) | (7 << 5) | 4,
                   time = (10 << 11) | (30 << 5) | 21;  // 1994-07-04 10:30:42
    ASSERT_EQ(PortSetDosTime(h, date, time), 1);
    uint16_t d = 0, t = 0;
    ASSERT_EQ(PortGetDosTime(h, &d, &t), 1);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
    EXPECT_EQ(PortClose(h), 1);

    EXPECT_EQ(PortSetAttributes(name.c_str(), PORT_ATTR_READONLY), 1);
    EXPECT_EQ(PortGetAttributes(name.c_str()) & PORT_ATTR_READONLY, PORT_ATTR_READONLY);
    EXPECT_EQ(PortSetAttributes(name.c_str(), 0), 1);
    EXPECT_EQ(PortGetAttributes(name.c_str()) & PORT_ATTR_READONLY, 0);

    std::string moved = dir + "\\sub\\moved.txt";
    EXPECT_EQ(PortRenameFile(name.c_str(), moved.c_str()), 1);
    EXPECT_EQ(PortGetAttributes(name.c_str()), -1);
    EXPECT_EQ(PortDeleteFile(moved.c_str()), 1);
    EXPECT_EQ(PortOpenRead(moved.c_str()), PORT_NO_HANDLE);
}

TEST(FilePort, CreateNewTakesOnlyAFreeNameAndNeverFollowsALink)
{
    std::string dir = TempDir();
    std::string name = dir + "\\new.tmp";
    PortHandle h = PortCreateNew(name.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE);
    EXPECT_EQ(PortWrite(h, "mine", 4), 4);
    PortClose(h);
    EXPECT_EQ(PortCreateNew(name.c_str()), PORT_NO_HANDLE)
        << "an existing file is neither opened nor truncated";
    h = PortOpenRead(name.c_str());
    EXPECT_EQ(PortGetSize(h), 4);
    PortClose(h);
    EXPECT_EQ(PortDeleteFile(name.c_str()), 1);
#ifndef _WIN32
    // A dangling link in the way: the create fails and nothing appears where it points.
    std::string target = dir + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (dir + "/link.tmp").c_str()), 0);
    EXPECT_EQ(PortCreateNew((dir + "\\link.tmp").c_str()), PORT_NO_HANDLE);
    EXPECT_EQ(access(target.c_str(), F_OK), -1);
    unlink((dir + "/link.tmp").c_str());
#endif
}

#ifdef _WIN32
TEST(FilePort, OpenReadDenyWriteWaitsForTheWriterToFinish)
{
    std::string name = TempDir() + "\\copying.bin";
    HANDLE writer = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PortOpenReadDenyWrite(name.c_str()), PORT_NO_HANDLE) << "still open for writing";
    PortHandle plain = PortOpenRead(name.c_str());
    EXPECT_NE(plain, PORT_NO_HANDLE) << "a plain read shares with the writer";
    PortClose(plain);
    CloseHandle(writer);
    PortHandle h = PortOpenReadDenyWrite(name.c_str());
    EXPECT_NE(h, PORT_NO_HANDLE);
    PortClose(h);
    DeleteFileA(name.c_str());
}
#endif
