// The answer file of an unattended installation: one [Answers] section whose keys stand
// for what a person would give the dialogs. Portable: the caller reads the file, this
// reads its text and checks every answer before anything is installed.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ANSWER_PATH_SIZE = 260;
constexpr int ANSWER_TEXT_SIZE = 29;  // 28 characters, as the personalization allows
constexpr int ANSWER_REASON_SIZE = 256;

enum AnswerReplace {
    ANSWER_REPLACE = 0,
    ANSWER_KEEP = 1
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
};

// Reads the text of an answer file into answers: UTF-16 with its byte-order mark, UTF-8
// with the mark or without it (when the whole file is UTF-8), else the Windows character
// set; characters beyond the Windows set become "?". Returns 1, or 0 with a sentence in
// reason naming what the file holds when it is none of these, or the first missing answer,
// unknown key or bad value; the good answers are read all the same (the log's path among
// them). The lines are read by setup/core/ini_file.h's rules (those of the profile
// functions: comments, quotes, case); on top of them a value may be followed by a comment
// (a ";" that starts the value or follows a blank), a key given twice and a line of
// [Answers] that is no KEY=VALUE line refuse the file. Sections other than [Answers] are
// ignored.
// The installation's default selection decides whether Name is required when the file
// gives no Components.
int ReadAnswers(const char* text, size_t size, uint8_t defaultComponents, Answers* answers,
                char* reason, size_t reasonSize);
