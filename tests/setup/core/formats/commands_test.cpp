// The Program Manager command strings, the association value and the registration-file
// patch, checked without Windows.
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/progman_commands.h"
#include "setup/core/formats/reg_patch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Commands(const ProgmanItem& item)
{
    std::vector<std::string> out;
    char command[PROGMAN_COMMAND_SIZE];
    for (int i = 0; i < PROGMAN_COMMAND_COUNT; i++)
        out.push_back(ProgmanFormatCommand(&item, i, command, sizeof command) ? command : "<none>");
    return out;
}

TEST(ProgmanCommands, ProgramItemInTheFixedGroup)
{
    // Whether or not the destination ends in a backslash, the AddItem path gets exactly one
    // separator: both forms give C:\QUORREAD\QUORREAD.EXE.
    for (const char* destination : {"C:\\QUORREAD", "C:\\QUORREAD\\"}) {
        ProgmanItem item;
        // The empty group argument makes the commands use the fixed group "Orvex Quorvin 2.0", as
        // the expected strings show. The item name goes unchanged into ReplaceItem and AddItem.
        ProgmanDescribeItem(PROGMAN_PROGRAM_ITEM, destination, "C:\\WINDOWS", "QUORREAD.EXE",
                            "Quorvin Reader 2.0", "", "", &item);
        std::vector<std::string> expected = {
            "[CreateGroup(Orvex Quorvin 2.0)]",
            "[ShowGroup(Orvex Quorvin 2.0,1)]",
            "[ReplaceItem(Quorvin Reader 2.0)]",
            "[AddItem(C:\\QUORREAD\\QUORREAD.EXE,Quorvin Reader 2.0)]",
            "[ExitProgman(1)]",
        };
        EXPECT_EQ(Commands(item), expected) << destination;
    }
}

TEST(ProgmanCommands, ReadmeItemOpensTheReadmeInNotepad)
{
    ProgmanItem item;
    // For a readme item, AddItem runs NOTEPAD.EXE from the Windows directory with the destination
    // joined to the relative readme path. It also names Notepad as the icon file with index 0.
    // Trailing backslashes on both directories do not double the separator.
    ProgmanDescribeItem(PROGMAN_README_ITEM, "D:\\ORVEX\\QUORREAD\\", "C:\\WINDOWS\\",
                        "QUORREAD.EXE", "Lisezmoi d'Quorvin Reader 2.0", "help\\lisezm_r.txt",
                        "100% Quorvin", &item);
    std::vector<std::string> expected = {
        "[CreateGroup(100% Quorvin)]",
        "[ShowGroup(100% Quorvin,1)]",
        "[ReplaceItem(Lisezmoi d'Quorvin Reader 2.0)]",
        "[AddItem(C:\\WINDOWS\\NOTEPAD.EXE D:\\ORVEX\\QUORREAD\\help\\lisezm_r.txt,"
        "Lisezmoi d'Quorvin Reader 2.0,C:\\WINDOWS\\NOTEPAD.EXE,0)]",
        "[ExitProgman(1)]",
    };
    EXPECT_EQ(Commands(item), expected);
}

TEST(ProgmanCommands, NamesCannotAddCommandsOfTheirOwn)
{
    ProgmanItem item;
    // The destination holds a blank and parentheses, the item name holds a comma, and the group
    // tries to close its command and open DeleteGroup. Each is wrapped whole in double quotes, so
    // it stays one argument.
    ProgmanDescribeItem(PROGMAN_PROGRAM_ITEM, "C:\\Program Files\\Q (x86)", "C:\\WINDOWS",
                        "QUORREAD.EXE", "Reader, 2.0", "", "X)][DeleteGroup(Main", &item);
    std::vector<std::string> expected = {
        "[CreateGroup(\"X)][DeleteGroup(Main\")]",
        "[ShowGroup(\"X)][DeleteGroup(Main\",1)]",
        "[ReplaceItem(\"Reader, 2.0\")]",
        "[AddItem(\"C:\\Program Files\\Q (x86)\\QUORREAD.EXE\",\"Reader, 2.0\")]",
        "[ExitProgman(1)]",
    };
    EXPECT_EQ(Commands(item), expected);

    // Each character that ends or separates a command is quoted on its own.
    struct {
        const char* group;
        const char* command;
    } single[] = {
        {"Tools [old]", "[CreateGroup(\"Tools [old]\")]"},
        {"Tools ]", "[CreateGroup(\"Tools ]\")]"},
        {"Tools (old", "[CreateGroup(\"Tools (old\")]"},
        {"Tools old)", "[CreateGroup(\"Tools old)\")]"},
        {"Tools, old", "[CreateGroup(\"Tools, old\")]"},
    };
    // Only the first command, CreateGroup, is checked for each group name.
    for (const auto& c : single) {
        ProgmanDescribeItem(PROGMAN_PROGRAM_ITEM, "C:\\Q", "C:\\WINDOWS", "QUORREAD.EXE", "T", "",
                            c.group, &item);
        EXPECT_EQ(Commands(item)[0], c.command) << c.group;
    }

    // A program path with a blank is taken whole.
    ProgmanDescribeItem(PROGMAN_PROGRAM_ITEM, "C:\\Program Files\\Q", "C:\\WINDOWS", "QUORREAD.EXE",
                        "T", "", "", &item);
    // Index 3 is AddItem in the order the expected lists show.
    EXPECT_EQ(Commands(item)[3], "[AddItem(\"C:\\Program Files\\Q\\QUORREAD.EXE\",T)]");

    // A double quote cannot be carried at all.
    ProgmanDescribeItem(PROGMAN_PROGRAM_ITEM, "C:\\Q", "C:\\WINDOWS", "QUORREAD.EXE", "T", "",
                        "A\")][DeleteGroup(\"Main", &item);
    // A group holding a double quote makes CreateGroup and ShowGroup, indexes 0 and 1, come out
    // refused instead of formatted. The later commands are not checked here.
    std::vector<std::string> got = Commands(item);
    EXPECT_EQ(got[0], "<none>");
    EXPECT_EQ(got[1], "<none>");
}

TEST(ProgmanCommands, ReadmeCommandLineIsCutToItsBuffer)
{
    // The destination is 3 + 240 = 243 characters. With "C:\WINDOWS\NOTEPAD.EXE ", a backslash and
    // the 17-character readme path, the command line would be 284 characters. The test expects it
    // cut to PROGMAN_PATH_SIZE - 1 characters while keeping its start.
    std::string destination = "C:\\" + std::string(240, 'D');
    ProgmanItem item;
    ProgmanDescribeItem(PROGMAN_README_ITEM, destination.c_str(), "C:\\WINDOWS", "QUORREAD.EXE",
                        "T", "help\\lisezm_r.txt", "", &item);
    EXPECT_EQ(strlen(item.commandLine), PROGMAN_PATH_SIZE - 1);
    EXPECT_EQ(std::string(item.commandLine).rfind("C:\\WINDOWS\\NOTEPAD.EXE C:\\DDD", 0), 0u);
    // The icon file stays whole although the command line beside it was cut.
    EXPECT_STREQ(item.iconFile, "C:\\WINDOWS\\NOTEPAD.EXE");
}

TEST(Association, ValueNamesTheViewerAndTheArgument)
{
    struct Case {
        const char* destination;
        const char* expected;
    } cases[] = {
        {"C:\\QUORREAD", "C:\\QUORREAD\\QUORREAD.EXE ^.PDF"},
        {"C:\\QUORREAD\\", "C:\\QUORREAD\\QUORREAD.EXE ^.PDF"},
        {"C:\\Program Files\\Q", "\"C:\\Program Files\\Q\\QUORREAD.EXE\" ^.PDF"},
    };
    // A destination with a blank is quoted as a whole path before the argument. A trailing
    // backslash again gives one separator.
    for (const Case& c : cases) {
        char value[260];
        AssociationValue(c.destination, "QUORREAD.EXE", "^.PDF", value, sizeof value);
        EXPECT_STREQ(value, c.expected);
    }
    // A 16-byte buffer keeps the first 15 characters plus the terminator: "C:\QUORREAD\QUO" is 15
    // characters.
    char small[16];
    AssociationValue("C:\\QUORREAD", "QUORREAD.EXE", "^.PDF", small, sizeof small);
    EXPECT_STREQ(small, "C:\\QUORREAD\\QUO");
}

class RegPatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so tmpl then names the directory it created, one
        // per test.
        char tmpl[] = "/tmp/sysint-reg.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        from = dir + "/QUORREAD.REG";
        to = dir + "/~QUORTMP.REG";
    }
    void TearDown() override
    {
        // Either file may never have been written. unlink then just fails, and the directory is
        // still removed when nothing else is in it.
        unlink(from.c_str());
        unlink(to.c_str());
        rmdir(dir.c_str());
    }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The patched copy; the same file patched in place (cut or grown) must give the same.
    std::string Patch(const std::string& content, const char* replacement)
    {
        // Both patch paths run on the same input. PatchRegFile writes the patched copy to `to`,
        // then `from` is patched in place, and the two results must be identical.
        std::ofstream(from, std::ios::binary) << content;
        EXPECT_EQ(PatchRegFile(from.c_str(), to.c_str(), replacement), 1);
        PortHandle file = PortOpenReadWrite(from.c_str());
        EXPECT_EQ(PatchRegInPlace(file, replacement), 1);
        PortClose(file);
        std::string copied = ReadAll(to);
        EXPECT_EQ(ReadAll(from), copied) << "patched in place";
        return copied;
    }
    static std::string ReplaceAll(std::string s, const std::string& what, const std::string& by)
    {
        // Searching resumes after the inserted text (at + by.size()). A replacement that itself
        // contains the placeholder is therefore not replaced again, and the loop ends.
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + by.size()))
            s.replace(at, what.size(), by);
        return s;
    }
    std::string dir, from, to;
};

TEST_F(RegPatchTest, ReplacesThePlaceholderWhereverItStands)
{
    const std::string placeholder = "C:\\VIEWER\\VIEWER";
    // Longer and shorter than the placeholder, at every position around the old block
    // boundaries of a file of several blocks.
    for (const char* with : {"D:\\Q R\\QUORREAD", "C:\\QUORREAD"})
        for (size_t at : {0, 1, 200, 239, 240, 241, 250, 255, 256, 257, 496, 511, 600}) {
            // The content is 700 bytes of the repeating a–z cycle, so it holds no placeholder by
            // chance. The 16-character placeholder is then written at `at`; at 600 it ends at 616,
            // inside the file.
            std::string content(700, 'x');
            for (size_t i = 0; i < content.size(); i++)
                content[i] = (char)('a' + i % 26);
            content.replace(at, placeholder.size(), placeholder);
            EXPECT_EQ(Patch(content, with), ReplaceAll(content, placeholder, with)) << "at " << at;
        }
    const char* replacement = "D:\\Q R\\QUORREAD";
    std::string reg =
        "REGEDIT\r\nHKEY_CLASSES_ROOT\\QuorDoc\\shell\\open\\command = C:\\VIEWER\\VIEWER.EXE "
        "%1\r\n"
        "HKEY_CLASSES_ROOT\\QuorDoc\\shell\\print\\command = C:\\VIEWER\\VIEWER.EXE /p %1\r\n"
        "HKEY_CLASSES_ROOT\\x = c:\\viewer\\viewer.exe\r\n";
    // Matching is case sensitive and works inside longer words. C:\VIEWER\VIEWER.EXE becomes the
    // replacement plus ".EXE", while the lowercase line is left alone, as the next check confirms.
    EXPECT_EQ(Patch(reg, replacement), ReplaceAll(reg, placeholder, replacement));
    EXPECT_NE(Patch(reg, replacement).find("c:\\viewer\\viewer.exe"), std::string::npos);
}

TEST_F(RegPatchTest, CopiesShortAndPlainFilesUnchanged)
{
    // The cases are an empty file, a plain line, the placeholder one character short (15 of 16
    // characters) and 1000 bytes with no placeholder. Each must come back byte for byte.
    for (std::string content : {std::string(), std::string("REGEDIT\r\n"),
                                std::string("C:\\VIEWER\\VIEWE"), std::string(1000, 'r')})
        EXPECT_EQ(Patch(content, "X"), content);
    // A file that is exactly the placeholder becomes exactly the replacement.
    EXPECT_EQ(Patch("C:\\VIEWER\\VIEWER", "X"), "X");
}

TEST_F(RegPatchTest, FailsWithoutTheSourceOrTheTarget)
{
    // A missing source file makes PatchRegFile return 0.
    EXPECT_EQ(PatchRegFile((dir + "/MISSING.REG").c_str(), to.c_str(), "X"), 0);
    std::ofstream(from) << "REGEDIT\r\n";
    // A target whose directory does not exist also makes it return 0, even with a readable source.
    EXPECT_EQ(PatchRegFile(from.c_str(), (dir + "/no/dir/T.REG").c_str(), "X"), 0);
}

}  // namespace
