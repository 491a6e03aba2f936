// The answer file: every key of the documented example, the language by number, table
// name and display name, and each way a file is refused with the reason it gives.
#include "setup/core/plan/answers.h"
#include "setup/core/resources/components.h"
#include "setup/core/resources/language_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const uint8_t kDefault = COMPONENT_VIEWER | COMPONENT_README | COMPONENT_HELP;

// Read keeps the flag, the parsed answers and the reason together, so a failed assertion can print
// the reason even when ReadAnswers returned success.
struct Read {
    int ok;
    Answers answers;
    std::string reason;
};

// The text is passed with an explicit size rather than as a C string, so the UTF-16 cases below
// can hold zero bytes and still reach the reader whole.
Read ReadText(const std::string& text)
{
    Read r;
    char reason[ANSWER_REASON_SIZE];
    // kDefault is the set used when Components is absent; because it holds the viewer, files
    // without Components must give Name.
    r.ok = ReadAnswers(text.data(), text.size(), kDefault, &r.answers, reason, sizeof reason);
    r.reason = reason;
    return r;
}

}  // namespace

TEST(Answers, TheDocumentedExample)
{
    // Lines starting with ";" and other sections are skipped, lines end in CRLF, and the blank
    // before "; a number..." ends the Language value; Organisation's ";" with no blank before it
    // stays in the value (see below).
    Read r = ReadText("; written by hand\r\n"
                      "[Other]\r\nWhatever=1\r\n"
                      "[Answers]\r\n"
                      "Language=French            ; a number, a table name or a display name\r\n"
                      "AcceptAgreement=Yes\r\n"
                      "Destination=C:\\ORVEX\\QUORREAD\r\n"
                      "Components=viewer, readme ,SEARCH\r\n"
                      "Name=Marie Dupont\r\n"
                      "Organisation=Orvex SA;no comment\r\n"
                      "ReplaceNewerExisting=keep\r\n"
                      "Restart=Yes\r\n"
                      "RollbackOnFailure=yes\r\n"
                      "Log=C:\\TEMP\\QUORVIN.LOG");
    ASSERT_TRUE(r.ok) << r.reason;
    const Answers& a = r.answers;
    // The display name French resolves to language number 2, as LanguageNumberFromText also shows
    // below.
    EXPECT_EQ(a.language, 2);
    EXPECT_EQ(a.acceptAgreement, 1);
    EXPECT_STREQ(a.destination, "C:\\ORVEX\\QUORREAD");
    EXPECT_EQ(a.componentsGiven, 1);
    // The named components replace kDefault instead of adding to it: help is in kDefault but not
    // in the result, and names are matched case-insensitively with blanks trimmed.
    EXPECT_EQ(a.components, COMPONENT_VIEWER | COMPONENT_README | COMPONENT_SEARCH);
    EXPECT_STREQ(a.name, "Marie Dupont");
    EXPECT_STREQ(a.organisation, "Orvex SA;no comment");
    // The lower-case "keep" still maps to ANSWER_KEEP.
    EXPECT_EQ(a.replaceNewer, ANSWER_KEEP);
    EXPECT_EQ(a.restart, 1);
    EXPECT_EQ(a.rollbackOnFailure, 1);
    EXPECT_STREQ(a.log, "C:\\TEMP\\QUORVIN.LOG");
}

TEST(Answers, DefaultsAndTheAgreementAnswer)
{
    // The answer in any case; anything but Yes is read, and the run ends as declined.
    for (auto c : {std::make_pair("yes", 1), std::make_pair("YES", 1), std::make_pair("Yes.", 0)}) {
        // "Yes." with its period is not refused; the file reads, with the agreement recorded as 0.
        Read r = ReadText(std::string("[Answers]\nAcceptAgreement=") + c.first + "\nName=A\n");
        ASSERT_TRUE(r.ok) << c.first << ": " << r.reason;
        EXPECT_EQ(r.answers.acceptAgreement, c.second) << c.first;
    }
    // The section header matches in lower case too; the lines after it show the value of each key
    // left out of the file, with ANSWER_REPLACE as the replace default.
    Read r = ReadText("[answers]\nAcceptAgreement=No\nName=A\n");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.answers.acceptAgreement, 0);
    EXPECT_EQ(r.answers.language, 0);
    EXPECT_EQ(r.answers.componentsGiven, 0);
    EXPECT_STREQ(r.answers.destination, "");
    EXPECT_EQ(r.answers.replaceNewer, ANSWER_REPLACE);
    EXPECT_EQ(r.answers.restart, 0);
    EXPECT_EQ(r.answers.rollbackOnFailure, 0);
    EXPECT_STREQ(r.answers.log, "");
    // Without the viewer and search the name is not needed.
    EXPECT_TRUE(ReadText("[Answers]\nAcceptAgreement=Yes\nComponents=readme,help\n").ok);
}

// Numbers 1 to 11 are accepted, with leading zeros as in "007"; 0, 12 and "2x" give 0, and names
// match in any case but only with their accented byte, so the unaccented spelling gives 0.
TEST(Answers, LanguageByNumberTableNameOrDisplayName)
{
    struct {
        const char* text;
        int number;
    } cases[] = {
        {"1", 1},
        {"11", 11},
        {"9", 9},
        {"french", 2},
        {"NORWEGAN", 7},
        {"Deutsch", 3},
        {"nederlands", 11},
        {"Fran\xE7"
         "ais",
         2},
        {"FRAN\xC7"
         "AIS",
         2},
        {"espa\xD1"
         "ol",
         4},
        {"0", 0},
        {"12", 0},
        {"2x", 0},
        {"", 0},
        {"Klingon", 0},
        {"Francais", 0},
        {"007", 7},
    };
    for (auto& c : cases)
        EXPECT_EQ(LanguageNumberFromText(c.text), c.number) << c.text;
    // A UTF-8 file with its byte-order mark is read in the Windows character set.
    Read r = ReadText(
        "\xEF\xBB\xBF[Answers]\nLanguage=Espa\xC3\xB1ol\nAcceptAgreement=Yes\nName=Jos\xC3\xA9\n");
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.answers.language, 4);
    EXPECT_STREQ(r.answers.name, "Jos\xE9");
}

// Each reason must match exactly, including which check fires: with no [Answers] section the
// agreement is reported missing, a Name left blank once its comment is cut counts as missing, an
// empty list item fails Components, a 29-character name exceeds the 28 limit, and keys compare
// case-insensitively, so name= after Name= is a duplicate.
TEST(Answers, RefusedFilesNameTheirReason)
{
    struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "AcceptAgreement: missing (required)"},
        {"[Answers]\nName=A\n", "AcceptAgreement: missing (required)"},
        {"[Other]\nAcceptAgreement=Yes\nName=A\n", "AcceptAgreement: missing (required)"},
        {"[Answers]\nAcceptAgreement=Yes\n",
         "Name: missing (required when viewer or search is installed)"},
        {"[Answers]\nAcceptAgreement=Yes\nComponents=search\nName= ; blank\n",
         "Name: missing (required when viewer or search is installed)"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nColour=blue\n",
         "[Answers]: unknown key \"Colour\""},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nLanguage=Klingon\n",
         "Language: unknown language \"Klingon\""},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nLanguage=12\n",
         "Language: unknown language \"12\""},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nComponents=viewer,fonts\n",
         "Components: \"viewer,fonts\" names a component other than viewer, sample-art, readme, "
         "help, "
         "tyx-files, print-driver, search"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nComponents=viewer,,help\n",
         "Components: \"viewer,,help\" names a component other than viewer, sample-art, readme, "
         "help, "
         "tyx-files, print-driver, search"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nDestination=ORVEX\\QUORREAD\n",
         "Destination: \"ORVEX\\QUORREAD\" is not a full path on a drive (X:\\DIRECTORY)"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nDestination=C:\\A*B\n",
         "Destination: \"C:\\A*B\" is not a full path on a drive (X:\\DIRECTORY)"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nDestination=C:\\NUL\n",
         "Destination: \"C:\\NUL\" is not a full path on a drive (X:\\DIRECTORY)"},
        {"[Answers]\nAcceptAgreement=Yes\nName=12345678901234567890123456789\n",
         "Name: longer than 28 characters"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nReplaceNewerExisting=Ask\n",
         "ReplaceNewerExisting: \"Ask\" is neither Replace nor Keep"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nRestart=Maybe\n",
         "Restart: \"Maybe\" is neither Yes nor No"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nLog=\n", "Log: \"\" is not a usable path"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\nname=B\n", "Name: given twice"},
        {"[Answers]\nAcceptAgreement=Yes\nName=A\njust words\n",
         "[Answers]: \"just words\" is not a KEY=VALUE line"},
    };
    for (auto& c : cases) {
        Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.reason, c.reason) << c.text;
    }
}

TEST(Answers, ARefusedFileStillNamesItsLog)
{
    // The reader goes on past the first bad line: only the first reason is kept, yet the Log on
    // the last line is still filled in.
    Read r = ReadText("[Answers]\nColour=blue\nLanguage=Klingon\nLog=C:\\A.LOG\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "[Answers]: unknown key \"Colour\"");  // the first reason
    EXPECT_STREQ(r.answers.log, "C:\\A.LOG");
}

// What Notepad and PowerShell write today: UTF-8 without a byte-order mark, UTF-16 with one
// (either byte order); a file that is none of these nor Windows text is refused with what was
// found in it.
TEST(Answers, TextEncodingsOfTodaysEditors)
{
    // The lambda builds UTF-16 with its mark from the UTF-8 text; it handles only ASCII and
    // sequences led by 0xC3, where 0xC0 | (next & 0x3F) gives the code unit, e.g. 0xC3 0xA9 gives
    // 0xE9, the byte the name check expects.
    auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (size_t i = 0; i < text.size(); i++) {
            unsigned char c = (unsigned char)text[i];
            unsigned code = c;
            if (c == 0xC3)  // the one two-byte letter below
                code = 0xC0 | ((unsigned char)text[++i] & 0x3F);
            // Little-endian puts the low byte first; big-endian swaps the pair.
            char unit[2] = {(char)(code & 0xFF), (char)(code >> 8)};
            out += bigEndian ? std::string{unit[1], unit[0]} : std::string(unit, 2);
        }
        return out;
    };
    const std::string utf8 = "[Answers]\r\nAcceptAgreement=Yes\r\nName=Dupr\xC3\xA9\r\n";
    const std::string windows = "[Answers]\r\nAcceptAgreement=Yes\r\nName=Dupr\xE9\r\n";
    struct {
        const char* what;
        std::string text;
    } read[] = {
        {"UTF-8 with the mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8 without the mark", utf8},
        {"Windows text", windows},
        {"UTF-16 little-endian", utf16(utf8, false)},
        {"UTF-16 big-endian", utf16(utf8, true)},
    };
    // All five encodings must yield the same one-byte name, so each is converted to Windows text
    // before the keys are parsed.
    for (auto& c : read) {
        Read r = ReadText(c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.reason;
        EXPECT_STREQ(r.answers.name, "Dupr\xE9") << c.what;
    }

    // Dropping the two-byte mark leaves "[" followed by a zero byte, hence "at 1" in the reason.
    std::string noMark = utf16(utf8, false).substr(2);
    struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {noMark,
         "the answer file holds a zero byte (at 1): UTF-16 without its byte-order mark? Save it "
         "as UTF-8 or as UTF-16 with the mark"},
        {"\xEF\xBB\xBF[Answers]\r\nName=Dupr\xE9\r\n",
         "the answer file starts with the UTF-8 byte-order mark but is not UTF-8 (at 23)"},
        {utf16(utf8, false) + "x",
         "the answer file starts with the UTF-16 byte-order mark but holds an odd number of "
         "bytes"},
    };
    // The UTF-8 offset counts from the file start including the mark: 3 for the mark, 11 for
    // "[Answers]\r\n" and 9 for "Name=Dupr" give 23, the lone 0xE9 byte.
    for (auto& c : refused) {
        Read r = ReadText(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, c.reason);
    }
}
