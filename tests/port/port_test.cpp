// The file port's behaviour that the cores rely on, natively and under Wine.
#include "port/file_port.h"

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

#ifndef _WIN32
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

// A file's DOS date and time are local time: the moment set is the one mktime gives for the
// same fields, in zones with and without daylight saving (Lord Howe moves by half an hour),
// apart from the hours next to a change of offset, where local times repeat or are skipped.
TEST(FilePort, DosTimeIsTheLocalMomentMktimeGives)
{
    std::string name = TempDir() + "/dated.txt";
    PortHandle h = PortCreate(name.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE);
    const char* savedZone = getenv("TZ");
    std::string saved = savedZone ? savedZone : "";
    const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"};
    const int stepMinutes = 97;  // every minute of the hour and hour of the day over time
    int compared = 0;
    for (const char* zone : zones) {
        if (access(("/usr/share/zoneinfo/" + std::string(zone)).c_str(), R_OK) != 0)
            continue;  // the zone is not installed
        setenv("TZ", zone, 1);
        tzset();
        for (long minutes = 0; minutes < 3L * 366 * 24 * 60; minutes += stepMinutes) {
            struct tm fields = {};
            fields.tm_year = 2023 - 1900;
            fields.tm_mday = 1;
            fields.tm_min = (int)minutes;
            timegm(&fields);  // normalised: a walk over three years of UTC-free fields
            fields.tm_sec = fields.tm_min % 30 * 2;
            fields.tm_isdst = -1;
            struct tm asked = fields;
            time_t expected = mktime(&asked);
            struct tm before, after;
            time_t near[2] = {expected - 7200, expected + 7200};
            localtime_r(&near[0], &before);
            localtime_r(&near[1], &after);
            if (before.tm_gmtoff != after.tm_gmtoff)
                continue;  // next to a change of offset
            uint16_t date =
                (uint16_t)((fields.tm_year - 80) << 9 | (fields.tm_mon + 1) << 5 | fields.tm_mday);
            uint16_t time =
                (uint16_t)(fields.tm_hour << 11 | fields.tm_min << 5 | fields.tm_sec / 2);
            ASSERT_EQ(PortSetDosTime(h, date, time), 1);
            struct stat st;
            ASSERT_EQ(fstat((int)h, &st), 0);
            ASSERT_EQ(st.st_mtime, expected) << zone << " " << date << " " << time;
            compared++;
        }
    }
    if (savedZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    PortClose(h);
    remove(name.c_str());
    EXPECT_GT(compared, 0);
}
#endif
