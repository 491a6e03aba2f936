// The texts of a section's deletion and INI entries: how they are taken apart, what is
// refused, and the directory placeholders inside INI values.
#include "setup/core/formats/section_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char* const kDirectories[6] = {"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "D:\\QUORREAD\\",
                                     "C:\\PSFONTS", "C:\\PSFONTS\\PFM",    "C:\\TEMP\\"};

std::string Expand(const std::string& value)
{
    char buffer[SECTION_VALUE_SIZE];
    snprintf(buffer, sizeof buffer, "%s", value.c_str());
    ExpandPlaceholdersWith(buffer, kDirectories);
    return buffer;
}

TEST(SectionText, PlaceholdersAreExpandedCaseSensitively)
{
    struct {
        const char* value;
        const char* expanded;
    } cases[] = {
        {"!WINDOWSDIRQUORREAD.INI", "C:\\WINDOWS\\QUORREAD.INI"},
        {"!TEMP_DIRX.TMP", "C:\\TEMP\\X.TMP"},  // no second backslash
        {"!WINDOWSSYSDIR", "C:\\WINDOWS\\SYSTEM\\"},
        {"!.HELP\\A.HLP", "D:\\QUORREAD\\HELP\\A.HLP"},
        {"a, !PFM_DIR, b", "a, C:\\PSFONTS\\PFM\\, b"},
        {"!temp_dirX.TMP", "!temp_dirX.TMP"},  // lower case is no placeholder
        {"50! off!", "50! off!"},              // unmatched marks stay
        // The character behind a placeholder is copied as it is, a "!" too.
        {"!PFB_DIR!PFM_DIR", "C:\\PSFONTS\\!PFM_DIR"},
        {"!TEMP_DIR!WINDOWSDIR", "C:\\TEMP\\!WINDOWSDIR"},
        {"!TEMP_DIR!!WINDOWSDIR", "C:\\TEMP\\!C:\\WINDOWS\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.value), c.expanded) << c.value;
}

TEST(SectionText, ExpansionStopsAt255Characters)
{
    std::string many;
    for (int i = 0; i < 30; i++)
        many += "!WINDOWSSYSDIR";  // 30 x 18 characters once expanded
    std::string expanded = Expand(many);
    EXPECT_EQ(expanded.size(), 255u);
    EXPECT_EQ(expanded.substr(0, 18), "C:\\WINDOWS\\SYSTEM\\");
}

TEST(SectionText, ExpansionFillsTheBufferExactlyAndNeverPastIt)
{
    // 238 characters and a 17-character directory make exactly 255: the directory fits,
    // its backslash does not. Guard bytes behind the buffer must stay untouched.
    struct {
        char value[SECTION_VALUE_SIZE];
        char guard[16];
    } b;
    memset(&b, '#', sizeof b);
    snprintf(b.value, sizeof b.value, "%s!WINDOWSSYSDIR", std::string(238, 'x').c_str());
    ExpandPlaceholdersWith(b.value, kDirectories);
    std::string expanded = b.value;
    EXPECT_EQ(expanded, std::string(238, 'x') + "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(std::string(b.guard, sizeof b.guard), std::string(sizeof b.guard, '#'));
}

TEST(SectionText, IniEntries)
{
    IniEntryText e;
    ASSERT_TRUE(SplitIniEntry("QUORREAD.INI,Paths,Recent,one, two,,three", &e));
    EXPECT_STREQ(e.fileName, "QUORREAD.INI");
    EXPECT_STREQ(e.section, "Paths");
    EXPECT_STREQ(e.key, "Recent");
    EXPECT_STREQ(e.value, "one, two,,three");  // everything after the third comma

    ASSERT_TRUE(SplitIniEntry("WIN.INI,Orvex Display,UseGDI", &e));
    EXPECT_STREQ(e.value, "");
    ASSERT_TRUE(SplitIniEntry("WIN.INI,Orvex Display,UseGDI,", &e));
    EXPECT_STREQ(e.value, "");

    // Empty parts, too few parts, and names that would leave the Windows directory.
    for (const char* bad : {",S,K,V", "F.INI,,K,V", "F.INI,S,,V", "F.INI,S", "F.INI",
                            "..\\EVIL.INI,S,K,V", "C:\\X.INI,S,K,V", "SUB/X.INI,S,K,V", "..,S,K,V"})
        EXPECT_FALSE(SplitIniEntry(bad, &e)) << bad;
}

TEST(SectionText, DeletePatterns)
{
    char destination[SECTION_VALUE_SIZE], pattern[SECTION_VALUE_SIZE];
    ASSERT_TRUE(SplitDeletePattern("WINDOWSDIR\\QUOR*.TMP  old files", destination, pattern));
    EXPECT_STREQ(destination, "WINDOWSDIR");
    EXPECT_STREQ(pattern, "QUOR*.TMP");  // ends at the first blank
    ASSERT_TRUE(SplitDeletePattern(".\\OLD\\*.BAK", destination, pattern));
    EXPECT_STREQ(destination, ".");
    EXPECT_STREQ(pattern, "OLD\\*.BAK");

    for (const char* bad :
         {"QUOR*.TMP", "\\QUOR*.TMP", "WINDOWSDIR\\", "WINDOWSDIR\\ X", "WINDOWSDIR\\..\\*.*",
          "WINDOWSDIR\\SUB\\..\\..\\*.INI", "WINDOWSDIR\\C:*.*", "WINDOWSDIR\\\\*.*"})
        EXPECT_FALSE(SplitDeletePattern(bad, destination, pattern)) << bad;
}

TEST(SectionText, FoundNamesAreMatchedAgainstThePattern)
{
    struct {
        const char* name;
        const char* pattern;
        int matches;
    } cases[] = {
        {"quorx.tmp", "QUOR*.TMP", 1},
        {"QUOR.TMP", "quor*.tmp", 1},
        {"quorview.tmpl", "QUOR*.TMP", 0},  // found through its alias QUOR~AM2.TMP
        {"quor.a.b.tmp", "QUOR*.TMP", 1},   // "*" takes dots too
        {"x.bak", "*.BAK", 1},
        {"x.bak2", "*.BAK", 0},
        {"README", "*.*", 1},
        {".hidden", "*.*", 1},
        {"a1.txt", "A?.TXT", 1},
        {"a.txt", "A?.TXT", 0},
        {"ab.txt", "*B*.TXT", 1},
        {"abab.txt", "*AB.TXT", 1},
        {"readme", "README", 1},
        {"readme.txt", "README", 0},
        {"", "*", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(SectionText, AsciiCase)
{
    char text[] = "c:\\Quor\xe9*.tmp";
    UpperCaseAscii(text);
    EXPECT_STREQ(text, "C:\\QUOR\xe9*.TMP");  // only ASCII letters change
    LowerCaseAscii(text);
    EXPECT_STREQ(text, "c:\\quor\xe9*.tmp");
}

}  // namespace
