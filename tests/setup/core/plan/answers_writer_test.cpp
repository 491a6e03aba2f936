// The answer file's writer against its reader: what SETUP.EXE /r= and setuppack answers
// write reads back as the same answers, whatever a person typed; the forms a person must
// edit first are refused naming the key.
#include "setup/core/plan/answers.h"
#include "setup/core/resources/components.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The reader's default components; they hold the viewer, so Name is required whenever a written
// file leaves Components out.
const uint8_t kDefault = COMPONENT_VIEWER | COMPONENT_README | COMPONENT_HELP;
// The groups of keys WriteAnswers is told were answered; the cancelled form below clears the
// replace and restart groups to show how unanswered keys are written.
const unsigned kRecorded = ANSWER_GIVEN_LANGUAGE | ANSWER_GIVEN_AGREEMENT |
                           ANSWER_GIVEN_DESTINATION | ANSWER_GIVEN_PERSONALIZATION |
                           ANSWER_GIVEN_REPLACE | ANSWER_GIVEN_RESTART;

// One answered question about a newer file: its full path and ANSWER_REPLACE or ANSWER_KEEP.
struct FileAnswer {
    const char* path;
    int replace;
};

struct Case {
    const char* what;
    const char* name;
    const char* organisation;
    const char* destination;
    std::vector<FileAnswer> questions;  // in the order they were answered
    // A fragment the written text must contain; an empty string skips the search.
    const char* written;                // what the replace keys must say ("" for nothing)
};

// Typed fills the answers as the dialogs would; the strcpy calls rely on each case's strings
// fitting their fields, and the longest case uses the full 28 characters.
Answers Typed(const Case& c)
{
    Answers a{};
    a.language = 2;
    a.acceptAgreement = 1;
    strcpy(a.destination, c.destination);
    a.componentsGiven = 1;
    a.components = COMPONENT_VIEWER | COMPONENT_HELP | COMPONENT_SEARCH;
    strcpy(a.name, c.name);
    strcpy(a.organisation, c.organisation);
    a.restart = 1;
    // Questions are noted in order, so a path answered twice ends with its later answer.
    for (const FileAnswer& q : c.questions)
        EXPECT_TRUE(NoteReplaceAnswer(&a, q.path, q.replace)) << c.what;
    return a;
}

// Read uses the same default components as a real run, and the reason is copied whatever the
// result.
int Read(const std::string& text, Answers* a, std::string* reason)
{
    char why[ANSWER_REASON_SIZE];
    int ok = ReadAnswers(text.data(), text.size(), kDefault, a, why, sizeof why);
    *reason = why;
    return ok;
}

}  // namespace

TEST(AnswersWriter, WhatIsWrittenReadsBackAsTyped)
{
    const FileAnswer keepHelp = {"C:\\WINDOWS\\QUORREAD.HLP", ANSWER_KEEP};
    const FileAnswer keepDll = {"C:\\WINDOWS\\SYSTEM\\QVSHARE.DLL", ANSWER_KEEP};
    const FileAnswer replaceFont = {"C:\\PSFONTS\\TYXSANS.PFB", ANSWER_REPLACE};
    const FileAnswer replaceDll = {"C:\\WINDOWS\\SYSTEM\\QVSHARE.DLL", ANSWER_REPLACE};
    const std::vector<Case> cases = {
        {"plain", "Marie Dupont", "Orvex Documents SA", "C:\\ORVEX\\QUORREAD", {}, ""},
        {"blanks around and inside",
         "  Marie  Dupont ",
         " Orvex ",
         "C:\\My Apps\\Quorvin Reader",
         {},
         ""},
        {"a semicolon after a blank", "Dupont ;Marie", ";Orvex", "C:\\A ;B", {}, ""},
        {"quotes around", "\"Marie\"", "\"", "C:\\ORVEX", {}, ""},
        {"code page 1252",
         "Jos\xE9 Mu\xF1oz",
         "S\xF8rensen & \x80 \x9C",
         "C:\\PROGRAMME\\\xC4RGER",
         {},
         ""},
        {"code page 1252 that is UTF-8 too", "\xC3\xA9lise", "\xC3\xA9", "C:\\ORVEX", {}, ""},
        {"the longest name",
         "1234567890123456789012345678",
         "abcdefghijklmnopqrstuvwxyzAB",
         "C:\\ORVEX",
         {},
         ""},
        {"every question Replace",
         "A",
         "",
         "C:\\ORVEX",
         {replaceFont, replaceDll},
         "ReplaceNewerExisting=Replace\r\n"},
        {"every question Keep",
         "A",
         "",
         "C:\\ORVEX",
         {keepHelp, keepDll},
         "ReplaceNewerExisting=Keep\r\n"},
        {"Keep but for one file",
         "A",
         "",
         "C:\\ORVEX",
         {keepHelp, replaceFont, keepDll},
         "ReplaceNewerExisting=Keep\r\n"
         "; ReplaceNewerFiles: NAME:Replace or NAME:Keep separated by commas, for the files "
         "answered otherwise\r\nReplaceNewerFiles=TYXSANS.PFB:Replace\r\n"},
        {"a tie, and a file answered again",
         "A",
         "",
         "C:\\ORVEX",
         {keepHelp, keepDll, replaceFont, replaceDll},
         "ReplaceNewerExisting=Replace\r\n"
         "; ReplaceNewerFiles: NAME:Replace or NAME:Keep separated by commas, for the files "
         "answered otherwise\r\nReplaceNewerFiles=QUORREAD.HLP:Keep\r\n"},
    };
    // For the replace cases, the run-wide value is the answer most files got, e.g. Keep, Replace,
    // Keep gives Keep with TYXSANS.PFB listed by bare name; the files answered otherwise go to
    // ReplaceNewerFiles.
    for (const Case& c : cases) {
        const Answers typed = Typed(c);
        const std::string text = WriteAnswers(typed, kRecorded, ANSWER_FORM_RECORDED);
        // The first line break must be a CRLF pair: the first "\n" sits right after the first
        // "\r\n".
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << c.what;
        // No empty line may appear anywhere in the written text.
        EXPECT_EQ(text.find("\n\n"), std::string::npos) << c.what;
        if (c.written[0]) {
            EXPECT_NE(text.find(c.written), std::string::npos) << c.what << "\n" << text;
        }
        Answers back;
        std::string reason;
        // Names with leading blanks, a ";" after a blank, quotes or bytes above 127 must survive
        // the round trip unchanged.
        ASSERT_TRUE(Read(text, &back, &reason)) << c.what << ": " << reason << "\n" << text;
        EXPECT_EQ(back.language, 2) << c.what;
        EXPECT_EQ(back.acceptAgreement, 1) << c.what;
        EXPECT_STREQ(back.destination, typed.destination) << c.what;
        EXPECT_EQ(back.componentsGiven, 1) << c.what;
        EXPECT_EQ(back.components, typed.components) << c.what;
        EXPECT_STREQ(back.name, typed.name) << c.what;
        EXPECT_STREQ(back.organisation, typed.organisation) << c.what;
        EXPECT_EQ(back.restart, 1) << c.what;
        // Each path's answer is compared with typed's final state, so a file answered twice checks
        // its last answer.
        for (const FileAnswer& q : c.questions)
            EXPECT_EQ(ReplaceAnswerFor(&back, q.path), ReplaceAnswerFor(&typed, q.path))
                << c.what << ": " << q.path;
        // A file no question was asked about takes the run's answer.
        EXPECT_EQ(ReplaceAnswerFor(&back, "C:\\WINDOWS\\OTHER.DLL"), back.replaceNewer) << c.what;
    }
}

TEST(AnswersWriter, TheFormsAPersonMustEditAreRefusedNamingTheKey)
{
    // A Case built in place, with an empty organisation, an empty description and no questions.
    Answers a = Typed({"", "Marie Dupont", "", "C:\\ORVEX", {}, ""});
    Answers back;
    std::string reason;

    // Cancelled after the personalization: the answers given, without the agreement's.
    std::string cancelled = WriteAnswers(
        a, kRecorded & ~ANSWER_GIVEN_REPLACE & ~ANSWER_GIVEN_RESTART, ANSWER_FORM_CANCELLED);
    EXPECT_NE(cancelled.find("cancelled"), std::string::npos);
    EXPECT_NE(cancelled.find("\r\nName=Marie Dupont\r\n"), std::string::npos);
    // A key whose group is not in the flags is written as a comment with an empty value.
    EXPECT_NE(cancelled.find("\r\n;Restart=\r\n"), std::string::npos);
    EXPECT_FALSE(Read(cancelled, &back, &reason));
    EXPECT_EQ(reason, "AcceptAgreement: missing (required)");
    // Adding the agreement line alone makes the cancelled form readable, so every other line it
    // holds already parses.
    EXPECT_TRUE(Read(cancelled + "AcceptAgreement=Yes\r\n", &back, &reason)) << reason;

    // The template: every key, the agreement and the name empty, Log and RollbackOnFailure
    // as comments.
    Answers proposed{};
    proposed.language = 1;
    strcpy(proposed.destination, "C:\\ORVEX\\QUORREAD");
    proposed.componentsGiven = 1;
    proposed.components = kDefault;
    std::string filled = WriteAnswers(proposed, kRecorded, ANSWER_FORM_TEMPLATE);
    for (const char* line :
         {"\r\nLanguage=English\r\n", "\r\nAcceptAgreement=\r\n",
          "\r\nDestination=C:\\ORVEX\\QUORREAD\r\n", "\r\nComponents=viewer,readme,help\r\n",
          "\r\nName=\r\n", "\r\nOrganisation=\r\n", "\r\nReplaceNewerExisting=Replace\r\n",
          "\r\nRestart=No\r\n", "\r\n;Log=\r\n", "\r\n;RollbackOnFailure=\r\n"})
        EXPECT_NE(filled.find(line), std::string::npos) << line << "\n" << filled;
    // The agreement is checked before the name, so the template fails on it first.
    EXPECT_FALSE(Read(filled, &back, &reason));
    EXPECT_EQ(reason, "AcceptAgreement: missing (required)");
    // 18 is the length of "AcceptAgreement=\r\n" (16 + 2).
    filled.replace(filled.find("AcceptAgreement=\r\n"), 18, "AcceptAgreement=Yes\r\n");
    EXPECT_FALSE(Read(filled, &back, &reason));
    EXPECT_EQ(reason, "Name: missing (required when viewer or search is installed)");
    // 9 is the length of "\r\nName=\r\n" (2 + 5 + 2); with the name filled the template reads.
    filled.replace(filled.find("\r\nName=\r\n"), 9, "\r\nName=Ada\r\n");
    EXPECT_TRUE(Read(filled, &back, &reason)) << reason;
}

TEST(AnswersWriter, ReplaceNewerFilesIsCheckedLikeEveryKey)
{
    struct Refused {
        const char* value;
        const char* reason;
    };
    // Each item must be NAME:Replace or NAME:Keep: a missing or unknown answer, an empty name or
    // an empty item between commas is refused, names compare case-insensitively so a.dll repeats
    // A.DLL, and a name with a folder is refused.
    const Refused refused[] = {
        {"QUORREAD.HLP", "ReplaceNewerFiles: \"QUORREAD.HLP\" is not NAME:Replace or NAME:Keep"},
        {"QUORREAD.HLP:Ask",
         "ReplaceNewerFiles: \"QUORREAD.HLP:Ask\" is not NAME:Replace or NAME:Keep"},
        {":Keep", "ReplaceNewerFiles: \":Keep\" is not NAME:Replace or NAME:Keep"},
        {"A.DLL:Keep,,B.DLL:Keep", "ReplaceNewerFiles: \"\" is not NAME:Replace or NAME:Keep"},
        {"A.DLL:Keep, a.dll:Replace", "ReplaceNewerFiles: \"a.dll\" is named twice"},
        {"C:\\WINDOWS\\A.DLL:Keep",
         "ReplaceNewerFiles: \"C:\\WINDOWS\\A.DLL\" is a path; name the file without its folder"},
    };
    Answers back;
    std::string reason;
    for (const Refused& r : refused) {
        std::string text =
            std::string("[Answers]\nAcceptAgreement=Yes\nName=A\nReplaceNewerFiles=") + r.value +
            "\n";
        EXPECT_FALSE(Read(text, &back, &reason)) << r.value;
        EXPECT_EQ(reason, r.reason);
    }
    // Blanks around names and answers are dropped, answers match in any case, and a blank before
    // ";" starts a comment.
    ASSERT_TRUE(Read("[Answers]\nAcceptAgreement=Yes\nName=A\nReplaceNewerExisting=Keep\n"
                     "ReplaceNewerFiles= a.dll : replace ,B.DLL:KEEP ; a comment\n",
                     &back, &reason))
        << reason;
    // A full path is looked up by its file name, so A.DLL's entry applies; a file not listed falls
    // back to ReplaceNewerExisting, here Keep.
    EXPECT_EQ(ReplaceAnswerFor(&back, "C:\\WINDOWS\\SYSTEM\\A.DLL"), ANSWER_REPLACE);
    EXPECT_EQ(ReplaceAnswerFor(&back, "b.dll"), ANSWER_KEEP);
    EXPECT_EQ(ReplaceAnswerFor(&back, "C:\\WINDOWS\\C.DLL"), ANSWER_KEEP);
}
