// Joining a directory and a name in a fixed buffer, in both modes.
#include "setup/core/formats/path_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(JoinPath, BackslashOnlyWhereNeededAndBothModesAtTheLimit)
{
    struct Case {
        const char *directory, *name;
        size_t size;
        int fits;
        const char *cut, *refused;  // out in JOIN_CUT and JOIN_REFUSE mode
    } cases[] = {
        {"C:\\QUORREAD", "QUORREAD.EXE", 260, 1, "C:\\QUORREAD\\QUORREAD.EXE",
         "C:\\QUORREAD\\QUORREAD.EXE"},
        {"C:\\", "TYX.INI", 260, 1, "C:\\TYX.INI", "C:\\TYX.INI"},
        {"", "UNPACK.INI", 260, 1, "UNPACK.INI", "UNPACK.INI"},
        {"C:\\WINDOWS", "", 260, 1, "C:\\WINDOWS\\", "C:\\WINDOWS\\"},
        {"", "", 1, 1, "", ""},
        {"C:\\AB", "CD", 9, 1, "C:\\AB\\CD", "C:\\AB\\CD"},  // exactly full
        {"C:\\AB", "CDE", 9, 0, "C:\\AB\\CD", ""},           // one too many
        {"C:\\AB", "CD", 6, 0, "C:\\AB", ""},                // room for the directory only
        {"C:\\ABC", "D", 6, 0, "C:\\AB", ""},  // the directory itself cut, no backslash
        {"C:\\AB\\", "CD", 8, 0, "C:\\AB\\C", ""},
    };
    for (const Case& c : cases) {
        char out[300];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(JoinPath(out, c.size, c.directory, c.name, JOIN_CUT), c.fits)
            << c.directory << " " << c.size;
        EXPECT_STREQ(out, c.cut) << c.directory << " " << c.size;
        memset(out, 'x', sizeof out);
        EXPECT_EQ(JoinPath(out, c.size, c.directory, c.name, JOIN_REFUSE), c.fits)
            << c.directory << " " << c.size;
        EXPECT_STREQ(out, c.refused) << c.directory << " " << c.size;
        EXPECT_EQ(out[c.size], 'x') << "wrote past the buffer: " << c.directory << " " << c.size;
    }

    // A 259-character limit as setup's paths have: a name that fits to the last byte, and one more.
    std::string directory = "C:\\" + std::string(248, 'D');
    char out[260];
    EXPECT_EQ(JoinPath(out, sizeof out, directory.c_str(), "NAME.EX", JOIN_REFUSE), 1);
    EXPECT_EQ(strlen(out), 259u);
    EXPECT_EQ(JoinPath(out, sizeof out, directory.c_str(), "NAME.EXE", JOIN_REFUSE), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(JoinPath(out, sizeof out, directory.c_str(), "NAME.EXE", JOIN_CUT), 0);
    EXPECT_EQ(std::string(out), directory + "\\NAME.EX");

    // The directory may be the output itself.
    char path[16] = "C:\\WINDOWS";
    EXPECT_EQ(JoinPath(path, sizeof path, path, "WIN.INI", JOIN_CUT), 0);
    EXPECT_STREQ(path, "C:\\WINDOWS\\WIN.");
    strcpy(path, "C:\\A");
    EXPECT_EQ(JoinPath(path, sizeof path, path, "B.INI", JOIN_REFUSE), 1);
    EXPECT_STREQ(path, "C:\\A\\B.INI");
}

}  // namespace
