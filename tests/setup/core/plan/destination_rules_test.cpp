// The destination dialog's rules apart from the dialog: section sizes counted from the
// script, the required space of a selection, the default destination text, the space check
// and what counts as a usable destination directory.
#include "setup/core/resources/components.h"
#include "setup/core/plan/destination_rules.h"
#include "setup/core/formats/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The seven counts of a script, for the language named.
struct Sizes {
    int32_t kb[SIZE_SLOT_COUNT];
    // The script text is parsed into an IniFile, read through a ScriptReader and freed before the
    // constructor returns; only the kb counts remain.
    Sizes(const std::string& text, const char* language)
    {
        IniFile ini;
        IniFileFromText(&ini, text.data(), text.size());
        ScriptReader reader = IniFileReader(&ini);
        ComputeSectionSizesFrom(&reader, language, kb);
        IniFileFree(&ini);
    }
};

// Numbered entries are counted from 1 until a number is missing, and a Language group ends at its
// first entry that does not parse.
const char kScript[] =
    "[ViewerPgm]\n"
    "1=1,A.DLL,1024,N,.\n"
    "2=1,B.DLL,1023,B,.\n"
    "4=1,GAP.DLL,999999,N,.\n"  // after the gap: never counted
    "Language-1-1=English,V.DLL,1,E.DLL,410512,B,.\n"
    "Language-1-2=French,V.DLL,1,F.DLL,5000,B,.\n"
    "Language-2-1=English\n"  // does not parse: ends group 2
    "Language-2-2=English,W.DLL,1,W.DLL,7000,B,.\n"
    "Language-3-1=EnglishUK,X.DLL,1,X.DLL,2048,B,.\n"  // name compared over its own length
    "[OLEFiles]\n1=1,OLE.DLL,500000,N,.\n"
    "[SampleArt]\n1=1,S.QDF,10240,B,.\\SAMPLES\n"
    "[HelpFile]\n1=1,H.HLP,0,N,.\n"
    "[SrchPlugin]\n1=1,QUORSRCH.DLL,3000,B,.\n";

TEST(SectionSizes, CountWholeKilobytesAndTheChosenLanguage)
{
    Sizes english(kScript, "English");
    // Each file counts as its bytes divided by 1024, plus one: A.DLL 1024 gives 2, B.DLL 1023
    // gives 1, E.DLL 410512 gives 401, and group 3's X.DLL 2048 gives 3 because EnglishUK matches
    // English; group 2's W.DLL, GAP.DLL and the OLEFiles section add nothing.
    EXPECT_EQ(english.kb[SIZE_SLOT_VIEWER], 2 + 1 + 401 + 3);
    // 10240 bytes count as 11, not 10, and the 0-byte help file below still counts as 1.
    EXPECT_EQ(english.kb[SIZE_SLOT_SAMPLE_ART], 11);
    EXPECT_EQ(english.kb[SIZE_SLOT_HELP], 1);
    EXPECT_EQ(english.kb[SIZE_SLOT_SEARCH], 3);
    EXPECT_EQ(english.kb[SIZE_SLOT_README], 0);
    EXPECT_EQ(english.kb[SIZE_SLOT_TYX], 0);
    EXPECT_EQ(english.kb[SIZE_SLOT_PRINT_DRIVER], 0);

    EXPECT_EQ(Sizes(kScript, "French").kb[SIZE_SLOT_VIEWER], 2 + 1 + 5);
    // Without a language, empty or null, no Language entries count.
    EXPECT_EQ(Sizes(kScript, "").kb[SIZE_SLOT_VIEWER], 2 + 1);  // no language: no entries
    EXPECT_EQ(Sizes(kScript, nullptr).kb[SIZE_SLOT_VIEWER], 2 + 1);

    EXPECT_EQ(
        RequiredKilobytesFor(COMPONENT_VIEWER | COMPONENT_HELP | COMPONENT_README, english.kb),
        407 + 1);
    // 0x7F selects all seven component bits, adding every slot.
    EXPECT_EQ(RequiredKilobytesFor(0x7F, english.kb), 407 + 11 + 1 + 3);
    EXPECT_EQ(RequiredKilobytesFor(0, english.kb), 0);
}

TEST(SectionSizes, HugeSizesSaturateInsteadOfWrapping)
{
    std::string script = "[ViewerPgm]\n";
    for (int k = 1; k <= 1024; k++)
        script += std::to_string(k) + "=1,F" + std::to_string(k) + ".BIN,2147483647,N,.\n";
    // 2147483647 bytes give 2097152 KB each, and 1024 such files total 2^31, one past INT32_MAX,
    // so the sum is clamped.
    EXPECT_EQ(Sizes(script, "English").kb[SIZE_SLOT_VIEWER],
              INT32_MAX);  // 1024 * 2097152 would wrap
    int32_t sizes[SIZE_SLOT_COUNT] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX,
                                      INT32_MAX, INT32_MAX, INT32_MAX};
    EXPECT_EQ(RequiredKilobytesFor(0x7F, sizes), INT32_MAX);
}

// Only the first character of the drive is kept, in its own case, followed by a colon; the result
// is cut to fit the buffer size, so 6 bytes leave room for "C:\QU" and its terminator.
TEST(DefaultDestination, DriveBecomesALetterAndAColon)
{
    struct Case {
        const char *drive, *directory, *expected;
        size_t size;
    } cases[] = {
        {"C", "\\QUORREAD", "C:\\QUORREAD", 260},
        {"C:", "\\QUORREAD", "C:\\QUORREAD", 260},
        {"CD", "\\QUORREAD", "C:\\QUORREAD", 260},
        {"d", "\\Q", "d:\\Q", 260},
        {"C", "\\QUORREAD", "C:\\QU", 6},  // the directory in the room left
        {"C", "\\QUORREAD", "C", 2},       // no room for the colon
        {"", "\\ORVEX", "\\ORVEX", 260},
    };
    for (const Case& c : cases) {
        char out[260];
        ComposeDefaultDestination(c.drive, c.directory, out, c.size);
        EXPECT_STREQ(out, c.expected) << c.drive << " " << c.size;
    }
}

// Space is short when available is less than required plus a fifth, rounded down: 4 needs 4, 5
// needs 6, 1000 needs 1200.
TEST(SpaceCheck, WantsAFifthInReserve)
{
    struct Case {
        int64_t required, available;
        int short_;
    } cases[] = {
        {1000, 1200, 0},   {1000, 1199, 1},
        {0, 0, 0},         {4, 4, 0},
        {5, 5, 1},         {INT32_MAX, (int64_t)INT32_MAX * 2, 0},  // free space beyond 32 bits
        {INT32_MAX, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpaceLooksShort(c.required, c.available), c.short_)
            << c.required << " " << c.available;

    // Digits are read into 64 bits and reading stops at the first non-digit; empty text gives 0,
    // and a value past INT64_MAX is clamped to it.
    EXPECT_EQ(ReadKilobytes("81234567890"), 81234567890LL);
    EXPECT_EQ(ReadKilobytes("12 Ko"), 12);
    EXPECT_EQ(ReadKilobytes(""), 0);
    EXPECT_EQ(ReadKilobytes("99999999999999999999999"), INT64_MAX);
}

// Usable means a drive letter, a colon and a backslash, with no wildcard, forbidden character,
// stream colon, device name as a component, even with an extension or trailing blank, name ending
// in a dot, empty component or control character.
TEST(Destination, MustBeADirectoryOnADrive)
{
    struct Case {
        const char* path;
        int usable;
    } cases[] = {
        {"C:\\QUORREAD", 1},
        {"C:\\ORVEX\\QUORREAD\\", 1},
        {"d:\\Program Files\\Quorvin", 1},
        {"C:\\", 1},
        {"C:\\QUOR*READ", 0},
        {"C:\\QUOR?", 0},
        {"C:\\A|B", 0},
        {"C:\\A\"B", 0},
        {"C:\\A<B>", 0},
        {"C:\\A/B", 0},
        {"C:\\QUOR:stream", 0},
        {"C:\\ORVEX\\NUL", 0},
        {"C:\\con.txt\\X", 0},
        {"C:\\LPT1", 0},
        {"C:\\COM9 ", 0},
        {"C:\\CONSOLE", 1},
        {"C:\\COM0", 1},
        {"C:\\A.\\B", 0},
        {"C:\\A\\\\B", 0},
        {"\\\\server\\share\\X", 0},
        {"C:QUOR", 0},
        {"1:\\X", 0},
        {"C:\\TAB\tX", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUsableDestination(c.path), c.usable) << c.path;

    // A path of exactly DESTINATION_MAX_LENGTH characters is accepted; one more is refused.
    std::string longest = "C:\\" + std::string(DESTINATION_MAX_LENGTH - 3, 'A');
    EXPECT_EQ(IsUsableDestination(longest.c_str()), 1);
    EXPECT_EQ(IsUsableDestination((longest + "A").c_str()), 0);

    // The letter is returned in upper case, and 0 comes back when the text does not start with a
    // letter and a colon.
    EXPECT_EQ(DestinationDriveLetter("d:\\X"), 'D');
    EXPECT_EQ(DestinationDriveLetter("\\X"), 0);
    EXPECT_EQ(DestinationDriveLetter("D"), 0);
}

}  // namespace
