// setuppack uninstall on the host: Wine's registry files edited as text (values read, set
// back and removed in place, keys removed only when nothing is left in them, keys that Wine
// writes no block for taken as there), and the command on a scratch prefix: a link that
// stands where an installed file was is kept, never followed; a text that is no record is
// refused.
#include "tools/setuppack/host_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/common/tool_test.h"
#include "tools/common/switches.h"

using namespace tooltest;

// Path of the setuppack binary, set in main from a --bin= switch; it stays empty when no such
// switch is given.
static std::string g_setuppack;

namespace {

// Wine system registry text shared by every registry test, which copies it and compares whole
// texts against it. Keys are written with doubled backslashes, as Wine writes them, while the
// tests name keys with single ones. Quorvin.Document has a block only for its deepest subkey,
// shell\open\command.
const char kSystem[] =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
    "[Software\\\\Classes\\\\.pdf] 1797196453\n#time=1dd8b46e7232dda\n@=\"pdffile\"\n"
    "\"Content Type\"=\"application/pdf\"\n\n"
    "[Software\\\\Classes\\\\Quorvin.Document\\\\shell\\\\open\\\\command] 1797196453\n"
    "#time=1dd8b46e7235c60\n@=\"\\\"C:\\\\ORVEX\\\\Q.EXE\\\" %1\"\n\n"
    "[Software\\\\Classes\\\\caf\\xe9] 1797196453\n#time=1\n\"Nom\"=\"caf\\x00e9\"\n\n"
    "[Software\\\\Classes\\\\Env] 1797196453\n#time=1\n\"Path\"=str(2):\"%SystemRoot%\"\n";

}  // namespace

// Key and value names match without regard to case. The empty name reads the @ default value.
// Escaped quotes and backslashes come back unescaped, and a str(2) value reads as its plain text.
TEST(HostRegistryText, ReadsValuesAndKeys)
{
    const std::string text = kSystem;
    // When found is false the value is not compared, so an empty string there is never checked.
    struct Case {
        const char* key;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"Software\\Classes\\.pdf", "", true, "pdffile"},
        {"SOFTWARE\\classes\\.PDF", "content type", true, "application/pdf"},
        {"Software\\Classes\\.pdf", "Missing", false, ""},
        {"Software\\Classes\\Quorvin.Document\\shell\\open\\command", "", true,
         "\"C:\\ORVEX\\Q.EXE\" %1"},
        {"Software\\Classes\\Env", "Path", true, "%SystemRoot%"},
        {"Software\\Classes\\Nothing", "", false, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(RegTextValue(text, c.key, c.name, &value), c.found) << c.key << " " << c.name;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
    // The escaped value in the file reads back equal to the raw bytes of the key's own name.
    std::string accented;
    EXPECT_TRUE(RegTextValue(text, "Software\\Classes\\caf\xe9", "Nom", &accented));
    EXPECT_EQ(accented, "caf\xe9");
    // shell has no block of its own, yet it counts as there because a deeper key lies below it.
    // RegTextFindKey looks for a block, so it misses shell. Quorvin is only a name prefix of
    // Quorvin.Document, not a parent, so it is not there.
    EXPECT_TRUE(RegTextKeyThere(text, "Software\\Classes\\Quorvin.Document\\shell"));
    EXPECT_FALSE(RegTextFindKey(text, "Software\\Classes\\Quorvin.Document\\shell", nullptr,
                                nullptr));
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Classes\\Quorvin"));
}

TEST(HostRegistryText, SetsBackAndRemoves)
{
    // In the third case, Alpha is placed before Content Type by name order. Its value is written
    // escaped: the backslash is doubled and the quote gets a backslash. The fourth case keeps the
    // str(2) form.
    struct Case {
        const char* what;
        const char* key;
        const char* name;
        const char* value;
        bool removes;
        const char* before;  // the lines the edit replaces
        const char* after;
    } cases[] = {
        {"set back in place", "Software\\Classes\\.pdf", "", "pdffile2", false, "@=\"pdffile\"\n",
         "@=\"pdffile2\"\n"},
        {"removed", "Software\\Classes\\.pdf", "Content Type", "", true,
         "\"Content Type\"=\"application/pdf\"\n", ""},
        {"added in name order", "Software\\Classes\\.pdf", "Alpha", "a\\\"b", false,
         "\"Content Type\"", "\"Alpha\"=\"a\\\\\\\"b\"\n\"Content Type\""},
        {"expandable stays so", "Software\\Classes\\Env", "Path", "%WINDIR%", false,
         "\"Path\"=str(2):\"%SystemRoot%\"\n", "\"Path\"=str(2):\"%WINDIR%\"\n"},
    };
    for (const Case& c : cases) {
        std::string text = kSystem, expected = kSystem;
        // before must occur in kSystem: otherwise find returns npos and std::string::replace
        // throws out_of_range.
        expected.replace(expected.find(c.before), std::string(c.before).size(), c.after);
        EXPECT_TRUE(RegTextSetValue(&text, c.key, c.name, c.value, c.removes)) << c.what;
        EXPECT_EQ(text, expected) << c.what;
    }
    std::string text = kSystem;
    // Setting a value in a key with no block fails and leaves the text unchanged byte for byte.
    EXPECT_FALSE(RegTextSetValue(&text, "Software\\Classes\\Gone", "", "x", false));
    EXPECT_EQ(text, kSystem);
}

TEST(HostRegistryText, RemovesOnlyEmptyKeys)
{
    std::string text = kSystem;
    const std::string command = "Software\\Classes\\Quorvin.Document\\shell\\open\\command";
    // Order matters: a key still holding its default value is not removed, so the value goes
    // first.
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_NOT_EMPTY);  // its value is there
    ASSERT_TRUE(RegTextSetValue(&text, command, "", "", true));
    // Quorvin.Document reports absent because Wine wrote no block for it, even though a subkey
    // block exists below it.
    EXPECT_EQ(RegTextRemoveKey(&text, "Software\\Classes\\Quorvin.Document"), KEY_ABSENT);
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_REMOVED);
    std::string expected = kSystem;
    size_t start = expected.find("[Software\\\\Classes\\\\Quorvin");
    // A removed key takes its whole block, from its header up to the next key's header.
    expected.erase(start, expected.find("[Software\\\\Classes\\\\caf") - start);
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Classes\\Quorvin.Document\\shell"));
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_ABSENT);
}

// An installation into a scratch prefix (no Wine on the PATH), then a person's changes: an
// installed file replaced by a link to a file outside, and the undo.
TEST(HostUninstall, KeepsALinkAndRefusesWhatIsNoRecord)
{
    // dir is itself the Wine prefix, with drive_c inside it. product holds the script and the
    // member files. dir/bin is an empty folder that becomes the only PATH entry, so no Wine is
    // found.
    fs::path dir = ScratchDir("host_undo_test"), product = dir / "product";
    fs::path app = dir / "drive_c" / "APP", outside = dir / "outside.txt";
    fs::create_directories(product / "files");
    fs::create_directories(dir / "drive_c" / "windows");
    fs::create_directories(dir / "bin");
    // The script puts A.DAT and B.DAT into C:\APP and one setting into APP.INI, which lands in the
    // windows folder.
    Save(product / "UNPACK.INI",
         std::string("[InstallOptions]\r\nProduct=T1\r\nMarket=ROM\r\nRebootIsAllowed=No\r\n"
                     "DefAppDiskDrive=C:\r\nDefAppDir=\\APP\r\nGroupName=T\r\n\r\n"
                     "[ViewerPgm]\r\n1=1,A.DAT,5,N,.\r\n2=1,B.DAT,5,N,.\r\n"
                     "INI-1=APP.INI,S,k,v\r\nGroupTotalBytes=10\r\n"));
    Save(product / "files" / "A.DAT", std::string("hello"));
    Save(product / "files" / "B.DAT", std::string("world"));
    Save(outside, std::string("not the installation's"));
    const std::string path = "PATH=" + (dir / "bin").string() + " ";
    std::string out;
    int code = RunCommand(path + g_setuppack + " install --script '" +
                              (product / "UNPACK.INI").string() + "' --files '" +
                              (product / "files").string() + "' --wine-prefix '" + dir.string() +
                              "'",
                          dir / "install.txt", &out);
    // The script has no Program Manager titles nor type manager files: those fail (exit 2),
    // the files and the setting are there.
    ASSERT_EQ(code, 2) << out;
    for (const fs::path& p : {app / "INSTALL.LOG", app / "B.DAT", dir / "drive_c" / "windows" / "APP.INI"})
        ASSERT_TRUE(fs::exists(p)) << p;
    // A.DAT is replaced by a link to a file outside the prefix.
    fs::remove(app / "A.DAT");
    fs::create_symlink(outside, app / "A.DAT");

    const std::string uninstall = path + g_setuppack + " uninstall 'C:\\APP\\INSTALL.LOG' --wine-prefix '" +
                                  dir.string() + "'";
    // Uninstall is given the record by its Windows path. It exits 0 and says kept. The outside
    // file and the link are left alone, while B.DAT, APP.INI and the record itself go.
    code = RunCommand(uninstall, dir / "uninstall.txt", &out);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("kept"), std::string::npos) << out;
    Bytes kept = Load(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not the installation's");
    EXPECT_TRUE(fs::is_symlink(app / "A.DAT"));
    EXPECT_FALSE(fs::exists(app / "B.DAT"));
    EXPECT_FALSE(fs::exists(dir / "drive_c" / "windows" / "APP.INI"));
    EXPECT_FALSE(fs::exists(app / "INSTALL.LOG"));

    // A single JSON line at the record's path is not a record, so the same command exits 1.
    Save(app / "INSTALL.LOG", std::string("{\"kind\": \"file\"}\n"));
    code = RunCommand(uninstall, dir / "refused.txt", &out);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("it is not an installation record"), std::string::npos) << out;
    // A failed ASSERT returns before this line, leaving the scratch folder in place.
    fs::remove_all(dir);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed the flags it recognizes, so the loop sees the remaining
    // switches, --bin= among them.
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--bin=", 6) == 0)
            g_setuppack = std::string(argv[i] + 6) + "/setuppack";
    ToolStart("host_undo_test");
    return RUN_ALL_TESTS();
}
