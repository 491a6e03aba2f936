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
    const uint16_t date = (14 << 9) | (7 << 5) | 4, time = (10 << 11) | (30 << 5) | 21;  // 1994-07-04 10:30:42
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
