// The in-memory file port keeps the Windows rules that the fuzz targets' checks rely on.
#include "port/file_port.h"
#include "port/file_port_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Contents(const char* path)
{
    const std::vector<uint8_t>* f = MemPortFile(path);
    return f ? std::string(f->begin(), f->end()) : "<none>";
}

class MemoryPort : public ::testing::Test {
protected:
    // Runs before every test, so each test starts right after MemPortReset.
    void SetUp() override { MemPortReset(); }
};

TEST_F(MemoryPort, FilesLiveInExistingDirectoriesAndIgnoreCase)
{
    EXPECT_EQ(PortCreate("C:\\DIR\\A.TXT"), PORT_NO_HANDLE);  // no such directory
    ASSERT_EQ(PortMakeDirectory("C:\\Dir"), 1);
    EXPECT_EQ(PortMakeDirectory("c:\\DIR\\"), 0);  // already there
    EXPECT_EQ(PortGetAttributes("C:\\dir"), PORT_ATTR_DIRECTORY);
    PortHandle h = PortCreate("C:\\Dir\\a.txt");
    ASSERT_NE(h, PORT_NO_HANDLE);
    EXPECT_EQ(PortWrite(h, "hello", 5), 5);
    EXPECT_EQ(PortSeek(h, 1, PORT_SEEK_SET), 1);
    char buf[8] = {};
    // After the seek to 1, only 4 of the 5 bytes of "hello" remain, so asking for 8 returns 4.
    EXPECT_EQ(PortRead(h, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(PortSetDosTime(h, 0x5221, 0x6000), 1);
    EXPECT_EQ(PortClose(h), 1);
    EXPECT_EQ(Contents("C:\\DIR\\A.TXT"), "hello");
    uint16_t date = 0, time = 0;
    // Forward slashes and a different case reach the same file the backslash path created.
    h = PortOpenRead("c:/dir/A.txt");
    EXPECT_TRUE(PortGetDosTime(h, &date, &time) && date == 0x5221 && time == 0x6000);
    PortClose(h);
    // The list holds the directory and the file, and the file keeps the case it was created with,
    // not the case of later lookups.
    ASSERT_EQ(MemPortList().size(), 2u);
    EXPECT_EQ(MemPortList()[1].path, "C:\\Dir\\a.txt");
}

TEST_F(MemoryPort, OpenAndReadOnlyFilesAreNeitherDeletedNorReplaced)
{
    MemPortPutFile("C:\\A", "a", 1);
    MemPortPutFile("C:\\B", "b", 1);
    PortHandle h = PortOpenRead("C:\\A");
    // While A is open, deleting it, replacing it by rename and renaming it away all fail.
    EXPECT_EQ(PortDeleteFile("C:\\A"), 0);
    EXPECT_EQ(PortRenameFile("C:\\B", "C:\\A"), 0);
    EXPECT_EQ(PortRenameFile("C:\\A", "C:\\C"), 0);
    EXPECT_EQ(PortWrite(h, "x", 1), -1);  // opened for reading
    PortClose(h);
    EXPECT_EQ(MemPortOpenHandles(), 0);

    // Read-only blocks opening for writing, creating, deleting and replacing; once the attribute
    // is cleared, the rename moves B's contents onto A and B is gone.
    PortSetAttributes("C:\\A", PORT_ATTR_READONLY);
    EXPECT_EQ(PortOpenReadWrite("C:\\A"), PORT_NO_HANDLE);
    EXPECT_EQ(PortCreate("C:\\A"), PORT_NO_HANDLE);
    EXPECT_EQ(PortDeleteFile("C:\\A"), 0);
    EXPECT_EQ(PortRenameFile("C:\\B", "C:\\A"), 0);
    PortSetAttributes("C:\\A", 0);
    EXPECT_EQ(PortRenameFile("C:\\B", "C:\\A"), 1);
    EXPECT_EQ(Contents("C:\\A"), "b");
    EXPECT_EQ(Contents("C:\\B"), "<none>");
}

TEST_F(MemoryPort, NewFilesAndReadersThatDenyWriting)
{
    MemPortPutFile("C:\\A", "a", 1);
    // An existing name is refused even when its case differs.
    EXPECT_EQ(PortCreateNew("C:\\a"), PORT_NO_HANDLE);
    PortHandle fresh = PortCreateNew("C:\\B");
    ASSERT_NE(fresh, PORT_NO_HANDLE);
    EXPECT_EQ(PortOpenReadDenyWrite("C:\\B"), PORT_NO_HANDLE);  // still open for writing
    PortClose(fresh);
    PortHandle reader = PortOpenReadDenyWrite("C:\\A");
    ASSERT_NE(reader, PORT_NO_HANDLE);
    // A deny-write reader on A blocks a read-write open but still lets a plain read open.
    EXPECT_EQ(PortOpenReadWrite("C:\\A"), PORT_NO_HANDLE);
    EXPECT_NE(PortOpenRead("C:\\A"), PORT_NO_HANDLE);
    PortClose(reader);
}

TEST_F(MemoryPort, AFullDiskTakesWhatFitsAndThenRefuses)
{
    MemPortPutFile("C:\\OLD", "0123456789", 10);
    // OLD already holds 10 of the 14 bytes, so only 4 are free: the 6-byte write stores "abcd" and
    // returns 4, and the next write returns -1.
    MemPortSetCapacity(14);
    PortHandle h = PortCreate("C:\\NEW");
    EXPECT_EQ(PortWrite(h, "abcdef", 6), 4);
    EXPECT_EQ(PortWrite(h, "g", 1), -1);
    EXPECT_EQ(PortSeek(h, 6, PORT_SEEK_SET), 6);
    // Growing from 4 bytes to 6 needs 2 free bytes, so it fails and the size stays 4.
    EXPECT_EQ(PortSetEnd(h), 0) << "growing needs room";
    EXPECT_EQ(PortGetSize(h), 4);
    EXPECT_EQ(PortSeek(h, 0, PORT_SEEK_SET), 0);
    EXPECT_EQ(PortWrite(h, "AB", 2), 2);  // overwriting needs no room
    PortClose(h);
    EXPECT_EQ(Contents("C:\\NEW"), "ABcd");
    // Deleting OLD frees its 10 bytes, so the 4-byte append then fits.
    EXPECT_EQ(PortDeleteFile("C:\\OLD"), 1);  // deleting frees the room
    h = PortOpenReadWrite("C:\\NEW");
    PortSeek(h, 0, PORT_SEEK_END);
    EXPECT_EQ(PortWrite(h, "efgh", 4), 4);
    PortClose(h);
    EXPECT_EQ(Contents("C:\\NEW"), "ABcdefgh");
}

}  // namespace
