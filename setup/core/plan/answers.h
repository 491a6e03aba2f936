// The answer file of an unattended installation: one [Answers] section whose keys stand
// for what a person would give the dialogs. Portable: the caller reads the file, this
// reads its text and checks every answer before anything is installed, and writes the
// text of a file from answers (SETUP.EXE /r=, setuppack answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int ANSWER_PATH_SIZE = 260;
constexpr int ANSWER_TEXT_SIZE = 29;  // 28 characters, as the personalization allows
constexpr int ANSWER_REASON_SIZE = 256;
constexpr size_t ANSWER_FILE_LIMIT = 64 * 1024;  // the largest answer file setup reads

enum AnswerReplace {
    ANSWER_REPLACE = 0,
    ANSWER_KEEP = 1
};

// ReplaceNewerFiles=NAME:Keep, NAME:Replace, ...: the replace question's answer for the
// files named (by the file's name, without its folder, case ignored); every other file takes
// ReplaceNewerExisting.
constexpr int ANSWER_FILE_ANSWERS = 128;
struct FileReplaceAnswer {
    char name[ANSWER_PATH_SIZE];
    int replace;  // AnswerReplace
};

struct Answers {
    int language;                        // 1 to 11; 0 when the file names none
    int acceptAgreement;                 // 1 only for Yes
    char destination[ANSWER_PATH_SIZE];  // "" keeps the installation's default
    int componentsGiven;
    uint8_t components;  // COMPONENT_ bits, when componentsGiven
    char name[ANSWER_TEXT_SIZE];
    char organisation[ANSWER_TEXT_SIZE];
    int replaceNewer;            // AnswerReplace
    int restart;                 // 1: a restart may be made
    char log[ANSWER_PATH_SIZE];  // "" for the default log
    int rollbackOnFailure;       // 1: a failed installation undoes what it did
    int fileAnswerCount;
    FileReplaceAnswer fileAnswers[ANSWER_FILE_ANSWERS];
};

// Reads the text of an answer file into answers: UTF-16 with its byte-order mark, UTF-8
// with the mark or without it (when the whole file is UTF-8), else the Windows character
// set; characters beyond the Windows set become "?". Returns 1, or 0 with a sentence in
// reason naming what the file holds when it is none of these, or the first missing answer,
// unknown key or bad value; the good answers are read all the same (the log's path among
// them). The lines are read by setup/core/formats/ini_file.h's rules (those of the profile
// functions: comments, quotes, case); on top of them a value may be followed by a comment
// (a ";" that starts the value or follows a blank) unless it is enclosed in double quotes,
// which keep it whole, blanks too; a key given twice and a line of [Answers] that is no
// KEY=VALUE line refuse the file. An empty AcceptAgreement counts as missing. Sections
// other than [Answers] are ignored.
// The installation's default selection decides whether Name is required when the file
// gives no Components.
int ReadAnswers(const char* text, size_t size, uint8_t defaultComponents, Answers* answers,
                char* reason, size_t reasonSize);

// The replace question's answer (AnswerReplace) for the file at path, a Windows path or a
// bare name: ReplaceNewerFiles's for its name, else ReplaceNewerExisting.
int ReplaceAnswerFor(const Answers* answers, const char* path);
// Notes a person's answer for the file at path (a later answer for the same name replaces
// the earlier). 0 when it cannot be named in the file: the table is full, or the name holds
// a "," or ":" (which part the entries of ReplaceNewerFiles).
int NoteReplaceAnswer(Answers* answers, const char* path, int replace);

// The keys whose answer is known, for the writer: a key without its bit is written as a
// comment (";Key=") for a person to fill in.
enum AnswerGiven : unsigned {
    ANSWER_GIVEN_LANGUAGE = 1u << 0,
    ANSWER_GIVEN_AGREEMENT = 1u << 1,
    ANSWER_GIVEN_DESTINATION = 1u << 2,      // Destination and Components
    ANSWER_GIVEN_PERSONALIZATION = 1u << 3,  // Name and Organisation
    ANSWER_GIVEN_REPLACE = 1u << 4,          // ReplaceNewerExisting and ReplaceNewerFiles
    ANSWER_GIVEN_RESTART = 1u << 5,
};

// What the answer file is written for; each form has its own opening comment.
enum AnswerForm {
    ANSWER_FORM_RECORDED,   // SETUP.EXE /r= of an installation that ended as it should
    ANSWER_FORM_CANCELLED,  // SETUP.EXE /r= of one that was cancelled or failed: AcceptAgreement
                            // is left out, so that SETUP.EXE /s= refuses the file as it is
    ANSWER_FORM_TEMPLATE,   // setuppack answers: every key an installer asks, AcceptAgreement
                            // and Name left empty for a person to fill in
};

// The text of an answer file in the Windows character set with CR LF line ends, which
// ReadAnswers takes back unchanged: [Answers] with each key after a one-line comment saying
// what it takes; Log and RollbackOnFailure as comments. The answers' own fields decide the
// values: acceptAgreement 0 is written empty, the replace answers as ReplaceNewerExisting
// (the answer given most often, Replace on a tie or when none was given) and
// ReplaceNewerFiles (the files answered otherwise). A value that would not read back as it
// is (blanks around it, a ";" after a blank) is enclosed in double quotes; a text whose
// bytes above 127 would all read as UTF-8 gets a comment line with a character that is not.
std::string WriteAnswers(const Answers& answers, unsigned given, AnswerForm form);
