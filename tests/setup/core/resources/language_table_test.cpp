// The language numbering: WIN.INI defaults, the languages a script offers in the dialog
// and the codes handed to the type manager.
#include "setup/core/formats/ini_file.h"
#include "setup/core/resources/language_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LanguageTable, WindowsIdentifiers)
{
    struct {
        const char* id;
        int number;
    } cases[] = {
        {"enu", 1},  {"ENG", 1}, {"fra", 2}, {"frc", 2},  {"FRC", 2}, {"deu", 3}, {"esn", 4},
        {"esp", 4},  {"sve", 5}, {"fin", 6}, {"nor", 7},  {"dan", 8}, {"ptg", 9}, {"ita", 10},
        {"nld", 11}, {"xyz", 1}, {"fr", 1},  {"fraa", 1}, {"", 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(LanguageNumberFromWindowsId(c.id), c.number) << c.id;
}

TEST(LanguageTable, CodesAndDisplayStrings)
{
    EXPECT_STREQ(LanguageCodeFor(3), "DEU");
    EXPECT_STREQ(LanguageCodeFor(1), "ENG");
    EXPECT_STREQ(LanguageCodeFor(8), "DAN");
    EXPECT_STREQ(LanguageCodeFor(5), "SVE");
    // no row: the second row's code
    EXPECT_STREQ(LanguageCodeFor(9), "NLD");
    EXPECT_STREQ(LanguageCodeFor(0), "NLD");
    EXPECT_STREQ(LanguageCodeFor(12), "NLD");

    const int display[LANGUAGE_LAST + 1] = {0, 84, 86, 82, 85, 88, 0, 0, 0, 0, 87, 83};
    for (int n = 0; n <= LANGUAGE_LAST; n++) {
        EXPECT_EQ(LanguageDisplayString(n), display[n]) << n;
        EXPECT_EQ(LanguageOffered(n), display[n] != 0) << n;
    }
}

static std::vector<int> Offered(const std::string& script)
{
    IniFile ini;
    IniFileFromText(&ini, script.data(), script.size());
    ScriptReader reader = IniFileReader(&ini);
    int numbers[32];
    int n = ScriptOfferedLanguages(&reader, numbers, 32);
    IniFileFree(&ini);
    return std::vector<int>(numbers, numbers + n);
}

TEST(LanguageTable, ScriptOfferedLanguages)
{
    // Names are matched whole and without regard to case; languages 6 to 9 are never
    // offered; the list ends at the first missing or empty key of group 1.
    EXPECT_EQ(Offered("[InstallPgm]\n"
                      "Language-1-1=german,OQINLIB.DLL,1,DEUINLIB.DLL,1,B,TEMP_DIR\n"
                      "Language-1-2=Finnish,OQINLIB.DLL,1,FININLIB.DLL,1,B,TEMP_DIR\n"
                      "Language-1-3=Danish,X\n"
                      "Language-1-4=EnglishUK,X\n"
                      "Language-1-5=Norwegan\n"
                      "Language-1-6=Portugese,X\n"
                      "Language-1-7=ENGLISH,X\n"
                      "Language-1-8=Dutch,X\n"
                      "Language-1-9=\n"
                      "Language-1-10=French,X\n"
                      "Language-2-1=Swedish,X\n"),
              (std::vector<int>{3, 1, 11}));
    EXPECT_EQ(Offered("[InstallPgm]\nLanguage-1-2=French,X\n"), std::vector<int>{});
    EXPECT_EQ(Offered("[Other]\nLanguage-1-1=French,X\n"), std::vector<int>{});
    EXPECT_EQ(Offered("[installpgm]\nlanguage-1-1=Italian\n"), std::vector<int>{10});

    std::string many = "[InstallPgm]\n";
    for (int i = 1; i <= 40; i++)
        many += "Language-1-" + std::to_string(i) + "=Spanish,X\n";
    EXPECT_EQ(Offered(many).size(), 32u);  // keys 1 to 32 only
}

// The uninstall speaks the installation's language when the installer offers it, else the
// one the dialog would preselect, else the first offered.
TEST(LanguageTable, UninstallLanguage)
{
    const int offered[] = {1, 2, 3};  // English, French, German
    struct Case {
        int recorded, usual, count, expected;
    } cases[] = {
        {2, 3, 3, 2},  // the installation's
        {0, 3, 3, 3},  // a record that does not say: the usual choice
        {7, 3, 3, 3},  // one the installer does not offer: the usual choice
        {7, 9, 3, 1},  // neither offered: the first offered
        {7, 9, 1, 1},  // one language only
        {2, 3, 0, 1},  // none offered: English
    };
    for (const Case& c : cases)
        EXPECT_EQ(UninstallLanguageNumber(c.recorded, c.usual, offered, c.count), c.expected)
            << c.recorded << " " << c.usual << " " << c.count;
}
