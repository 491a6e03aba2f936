// Wine's registry files edited as text for setuppack uninstall: values read, set back and
// removed in place, keys removed only when nothing is left in them, and keys that Wine
// writes no block for (they hold only keys) taken as there.
#include "tools/setuppack/host_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kSystem[] =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
    "[Software\\\\Classes\\\\.pdf] 1797196453\n#time=1dd8b46e7232dda\n@=\"pdffile\"\n"
    "\"Content Type\"=\"application/pdf\"\n\n"
    "[Software\\\\Classes\\\\Quorvin.Document\\\\shell\\\\open\\\\command] 1797196453\n"
    "#time=1dd8b46e7235c60\n@=\"\\\"C:\\\\ORVEX\\\\Q.EXE\\\" %1\"\n\n"
    "[Software\\\\Classes\\\\caf\\xe9] 1797196453\n#time=1\n\"Nom\"=\"caf\\x00e9\"\n\n"
    "[Software\\\\Classes\\\\Env] 1797196453\n#time=1\n\"Path\"=str(2):\"%SystemRoot%\"\n";

}  // namespace

TEST(HostRegistryText, ReadsValuesAndKeys)
{
    const std::string text = kSystem;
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
    std::string accented;
    EXPECT_TRUE(RegTextValue(text, "Software\\Classes\\caf\xe9", "Nom", &accented));
    EXPECT_EQ(accented, "caf\xe9");
    EXPECT_TRUE(RegTextKeyThere(text, "Software\\Classes\\Quorvin.Document\\shell"));
    EXPECT_FALSE(RegTextFindKey(text, "Software\\Classes\\Quorvin.Document\\shell", nullptr,
                                nullptr));
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Classes\\Quorvin"));
}

TEST(HostRegistryText, SetsBackAndRemoves)
{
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
        expected.replace(expected.find(c.before), std::string(c.before).size(), c.after);
        EXPECT_TRUE(RegTextSetValue(&text, c.key, c.name, c.value, c.removes)) << c.what;
        EXPECT_EQ(text, expected) << c.what;
    }
    std::string text = kSystem;
    EXPECT_FALSE(RegTextSetValue(&text, "Software\\Classes\\Gone", "", "x", false));
    EXPECT_EQ(text, kSystem);
}

TEST(HostRegistryText, RemovesOnlyEmptyKeys)
{
    std::string text = kSystem;
    const std::string command = "Software\\Classes\\Quorvin.Document\\shell\\open\\command";
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_NOT_EMPTY);  // its value is there
    ASSERT_TRUE(RegTextSetValue(&text, command, "", "", true));
    EXPECT_EQ(RegTextRemoveKey(&text, "Software\\Classes\\Quorvin.Document"), KEY_ABSENT);
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_REMOVED);
    std::string expected = kSystem;
    size_t start = expected.find("[Software\\\\Classes\\\\Quorvin");
    expected.erase(start, expected.find("[Software\\\\Classes\\\\caf") - start);
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Classes\\Quorvin.Document\\shell"));
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_ABSENT);
}
