// The answer file's reader and writer; see answers.h.
#include "setup/core/plan/answers.h"

#include "setup/core/resources/components.h"
#include "setup/core/plan/destination_rules.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/resources/language_table.h"
#include "setup/core/plan/plan.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum AnswerKey {
    KEY_LANGUAGE,
    KEY_ACCEPT_AGREEMENT,
    KEY_DESTINATION,
    KEY_COMPONENTS,
    KEY_NAME,
    KEY_ORGANISATION,
    KEY_REPLACE_NEWER,
    KEY_REPLACE_FILES,
    KEY_RESTART,
    KEY_LOG,
    KEY_ROLLBACK,
    KEY_COUNT,
};
const char* const kKeyNames[KEY_COUNT] = {
    "Language",          "AcceptAgreement",      "Destination",       "Components", "Name",
    "Organisation",      "ReplaceNewerExisting", "ReplaceNewerFiles", "Restart",    "Log",
    "RollbackOnFailure",
};
const char kSection[] = "Answers";

int EqualNoCase(const std::string& a, const char* b)
{
    size_t n = strlen(b);
    if (a.size() != n)
        return 0;
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = (char)(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = (char)(y + 32);
        if (x != y)
            return 0;
    }
    return 1;
}

std::string Trim(const std::string& s)
{
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return "";
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// One character of the Windows character set for a code point: those it shares with Unicode
// (U+0000 to U+00FF) as they are, anything else "?".
char WindowsCharacter(unsigned code) { return code <= 0xFF ? (char)code : '?'; }

// The length of the UTF-8 sequence at text[i] (1 to 4), or 0 when it is not one: a stray
// continuation byte, a cut sequence, an overlong form, a surrogate or beyond U+10FFFF.
size_t Utf8Length(const unsigned char* text, size_t size, size_t i, unsigned* code)
{
    unsigned char c = text[i];
    size_t length = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || i + length > size)
        return 0;
    static const unsigned kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static const unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    *code = c & kLeadBits[length];
    for (size_t k = 1; k < length; k++) {
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
        *code = (*code << 6) | (text[i + k] & 0x3Fu);
    }
    if (*code < kSmallest[length] || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF))
        return 0;
    return length;
}

// UTF-8 text in the Windows character set; 0 with the offset of the first byte that is not
// UTF-8.
int FromUtf8(const char* text, size_t size, std::string* out, size_t* bad)
{
    const unsigned char* bytes = (const unsigned char*)text;
    for (size_t i = 0; i < size;) {
        unsigned code;
        size_t length = Utf8Length(bytes, size, i, &code);
        if (!length) {
            *bad = i;
            return 0;
        }
        *out += WindowsCharacter(code);
        i += length;
    }
    return 1;
}

// UTF-16 text (after its mark) in the Windows character set; a surrogate pair is one "?".
std::string FromUtf16(const char* text, size_t size, bool bigEndian)
{
    std::string out;
    const unsigned char* bytes = (const unsigned char*)text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned unit = bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            continue;  // the second half of a pair, whose first gave the "?"
        out += WindowsCharacter(unit);
    }
    return out;
}

const char kUtf8Mark[] = "\xEF\xBB\xBF";
const char kUtf16LittleMark[] = "\xFF\xFE";
const char kUtf16BigMark[] = "\xFE\xFF";

// The file's text in the Windows character set: UTF-16 by its byte-order mark, UTF-8 with
// its mark or without one when every byte fits, otherwise Windows text as it is. 0 with a
// sentence saying what was found when it is none of these.
int AnswerText(const char* text, size_t size, std::string* out, char* reason, size_t reasonSize)
{
    size_t bad = 0;
    if (size >= 2 &&
        (memcmp(text, kUtf16LittleMark, 2) == 0 || memcmp(text, kUtf16BigMark, 2) == 0)) {
        if (size % 2) {
            snprintf(reason, reasonSize,
                     "the answer file starts with the UTF-16 byte-order mark but holds an odd "
                     "number of bytes");
            return 0;
        }
        *out = FromUtf16(text + 2, size - 2, text[0] == kUtf16BigMark[0]);
        return 1;
    }
    if (size >= 3 && memcmp(text, kUtf8Mark, 3) == 0) {
        if (FromUtf8(text + 3, size - 3, out, &bad))
            return 1;
        snprintf(reason, reasonSize,
                 "the answer file starts with the UTF-8 byte-order mark but is not UTF-8 (at %lu)",
                 (unsigned long)(bad + 3));
        return 0;
    }
    // No character of either set is a zero byte; UTF-16 without its mark is full of them.
    if (const char* zero = (const char*)memchr(text, 0, size)) {
        snprintf(reason, reasonSize,
                 "the answer file holds a zero byte (at %lu): UTF-16 without its byte-order "
                 "mark? Save it as UTF-8 or as UTF-16 with the mark",
                 (unsigned long)(zero - text));
        return 0;
    }
    out->clear();
    if (!FromUtf8(text, size, out, &bad))
        out->assign(text, size);
    return 1;
}

struct Reason {
    char* text;
    size_t size;
    // Keeps the first reason only.
    int fail(const char* format, const char* a, const char* b = "")
    {
        if (size && !text[0])
            snprintf(text, size, format, a, b);
        return 0;
    }
};

int CopyText(const std::string& value, char* out, size_t size)
{
    if (value.size() >= size)
        return 0;
    memcpy(out, value.c_str(), value.size() + 1);
    return 1;
}

// The bit of a component's name (as the plan spells it), or 0.
uint8_t ComponentFromName(const std::string& name)
{
    for (const PlanComponentName& row : PlanComponentNames)
        if (EqualNoCase(name, row.name))
            return (uint8_t)row.bit;
    return 0;
}

int ReadComponents(const std::string& value, uint8_t* bits)
{
    *bits = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        std::string name = Trim(
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        uint8_t bit = ComponentFromName(name);
        if (!bit)
            return 0;
        *bits |= bit;
        if (comma == std::string::npos)
            return 1;
        start = comma + 1;
    }
}

// The name of the file at a Windows path: what follows its last backslash.
const char* FileNameOf(const char* path)
{
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

int FileAnswerIndex(const Answers* a, const char* name)
{
    for (int i = 0; i < a->fileAnswerCount; i++)
        if (EqualNoCase(a->fileAnswers[i].name, name))
            return i;
    return -1;
}

// "NAME:Keep, NAME:Replace": 0 with the reason for an entry without a name or answer, an
// answer other than the two, a name given twice or more entries than the table holds.
int ReadFileAnswers(const std::string& value, Answers* a, Reason* reason)
{
    const char* key = kKeyNames[KEY_REPLACE_FILES];
    size_t start = 0;
    while (start <= value.size() && !Trim(value.substr(start)).empty()) {
        size_t comma = value.find(',', start);
        std::string entry = Trim(
            value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? value.size() + 1 : comma + 1;
        size_t colon = entry.rfind(':');
        std::string name = colon == std::string::npos ? "" : Trim(entry.substr(0, colon));
        std::string answer = colon == std::string::npos ? "" : Trim(entry.substr(colon + 1));
        if (name.empty() || (!EqualNoCase(answer, "Replace") && !EqualNoCase(answer, "Keep")))
            return reason->fail("%s: \"%s\" is not NAME:Replace or NAME:Keep", key, entry.c_str());
        if (name.find('\\') != std::string::npos)  // never matched: the files are named alone
            return reason->fail("%s: \"%s\" is a path; name the file without its folder", key,
                                name.c_str());
        if (FileAnswerIndex(a, name.c_str()) >= 0)
            return reason->fail("%s: \"%s\" is named twice", key, name.c_str());
        if (a->fileAnswerCount == ANSWER_FILE_ANSWERS)
            return reason->fail("%s: more files than %s", key,
                                std::to_string(ANSWER_FILE_ANSWERS).c_str());
        FileReplaceAnswer& f = a->fileAnswers[a->fileAnswerCount];
        if (!CopyText(name, f.name, sizeof f.name))
            return reason->fail("%s: \"%s\" is too long a name", key, name.c_str());
        f.replace = EqualNoCase(answer, "Keep") ? ANSWER_KEEP : ANSWER_REPLACE;
        a->fileAnswerCount++;
    }
    return 1;
}

// Checks one answer and stores it; 0 with the reason for a bad value.
int TakeAnswer(int key, const std::string& value, Answers* a, Reason* reason)
{
    const char* name = kKeyNames[key];
    switch (key) {
    case KEY_LANGUAGE:
        a->language = LanguageNumberFromText(value.c_str());
        if (!a->language)
            return reason->fail("Language: unknown language \"%s\"", value.c_str());
        return 1;
    case KEY_ACCEPT_AGREEMENT: a->acceptAgreement = EqualNoCase(value, "Yes"); return 1;
    case KEY_DESTINATION:
        if (!CopyText(value, a->destination, sizeof a->destination) ||
            !DestinationDriveLetter(value.c_str()) || !IsUsableDestination(value.c_str()))
            return reason->fail("Destination: \"%s\" is not a full path on a drive (X:\\DIRECTORY)",
                                value.c_str());
        return 1;
    case KEY_COMPONENTS:
        a->componentsGiven = 1;
        if (!ReadComponents(value, &a->components))
            return reason->fail(
                "Components: \"%s\" names a component other than viewer, sample-art, "
                "readme, help, tyx-files, print-driver, search",
                value.c_str());
        return 1;
    case KEY_NAME:
    case KEY_ORGANISATION:
        if (!CopyText(value, key == KEY_NAME ? a->name : a->organisation, ANSWER_TEXT_SIZE))
            return reason->fail("%s: longer than 28 characters", name);
        return 1;
    case KEY_REPLACE_NEWER:
        if (EqualNoCase(value, "Replace") || EqualNoCase(value, "Keep")) {
            a->replaceNewer = EqualNoCase(value, "Keep") ? ANSWER_KEEP : ANSWER_REPLACE;
            return 1;
        }
        return reason->fail("ReplaceNewerExisting: \"%s\" is neither Replace nor Keep",
                            value.c_str());
    case KEY_REPLACE_FILES: return ReadFileAnswers(value, a, reason);
    case KEY_RESTART:
    case KEY_ROLLBACK:
        if (EqualNoCase(value, "Yes") || EqualNoCase(value, "No")) {
            (key == KEY_RESTART ? a->restart : a->rollbackOnFailure) = EqualNoCase(value, "Yes");
            return 1;
        }
        return reason->fail("%s: \"%s\" is neither Yes nor No", name, value.c_str());
    case KEY_LOG:
        if (value.empty() || !CopyText(value, a->log, sizeof a->log))
            return reason->fail("Log: \"%s\" is not a usable path", value.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int ReadAnswers(const char* text, size_t size, uint8_t defaultComponents, Answers* answers,
                char* reasonText, size_t reasonSize)
{
    Reason reason = {reasonText, reasonSize};
    if (reasonSize)
        reasonText[0] = '\0';
    *answers = Answers{};
    answers->replaceNewer = ANSWER_REPLACE;
    std::string all;
    if (!AnswerText(text, size, &all, reasonText, reasonSize))
        return 0;
    int seen[KEY_COUNT] = {};
    bool refused = false, agreementEmpty = false;
    IniFile ini;
    IniFileFromText(&ini, all.data(), all.size());
    std::vector<IniFileLine> lines = IniFileSectionLines(&ini, kSection);
    IniFileFree(&ini);
    for (const IniFileLine& line : lines) {
        if (!line.keyLine) {
            refused = !reason.fail("[Answers]: \"%s\" is not a KEY=VALUE line", line.key.c_str());
            continue;
        }
        // The answer file's own rule on top of the profile functions': a ";" that starts the
        // value or follows a blank starts a comment, unless quotes enclose the value.
        std::string value = line.value;
        for (size_t i = 0; i < value.size() && !line.quoted; i++)
            if (value[i] == ';' && (i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t')) {
                value.erase(i);
                break;
            }
        if (!line.quoted)
            value = Trim(value);
        int k = 0;
        while (k < KEY_COUNT && !EqualNoCase(line.key, kKeyNames[k]))
            k++;
        if (k == KEY_COUNT)
            refused = !reason.fail("[Answers]: unknown key \"%s\"", line.key.c_str());
        else if (seen[k])
            refused = !reason.fail("%s: given twice", kKeyNames[k]);
        else if (!TakeAnswer(k, value, answers, &reason))
            refused = true;
        if (k < KEY_COUNT)
            seen[k] = 1;
        // An empty answer is no answer: a file with the key still to fill in never
        // declines, or installs, by accident.
        agreementEmpty |= k == KEY_ACCEPT_AGREEMENT && value.empty();
    }
    if (refused)
        return 0;
    if (!seen[KEY_ACCEPT_AGREEMENT] || agreementEmpty)
        return reason.fail("AcceptAgreement: missing (required)", "");
    uint8_t chosen = answers->componentsGiven ? answers->components : defaultComponents;
    if ((chosen & (COMPONENT_VIEWER | COMPONENT_SEARCH)) && !answers->name[0])
        return reason.fail("Name: missing (required when viewer or search is installed)", "");
    return 1;
}

int ReplaceAnswerFor(const Answers* answers, const char* path)
{
    int i = FileAnswerIndex(answers, FileNameOf(path));
    return i >= 0 ? answers->fileAnswers[i].replace : answers->replaceNewer;
}

int NoteReplaceAnswer(Answers* answers, const char* path, int replace)
{
    const char* name = FileNameOf(path);
    int i = FileAnswerIndex(answers, name);
    if (i < 0) {
        if (answers->fileAnswerCount == ANSWER_FILE_ANSWERS || strpbrk(name, ",:") || !name[0] ||
            !CopyText(name, answers->fileAnswers[answers->fileAnswerCount].name, ANSWER_PATH_SIZE))
            return 0;
        i = answers->fileAnswerCount++;
    }
    answers->fileAnswers[i].replace = replace;
    return 1;
}

namespace {

const char kLineEnd[] = "\r\n";

// The one-line comment before each key, saying what it takes.
const char* const kKeyComments[KEY_COUNT] = {
    "a number (1 to 11), a table name or a display name",
    "Yes accepts the agreement (required; anything else declines it)",
    "a full path on a drive that exists (without it: the dialog's default)",
    "viewer, sample-art, readme, help, tyx-files, print-driver, search",
    "required when viewer or search is installed; 28 characters at most",
    "28 characters at most",
    "Replace (the question's default) or Keep, for an existing file newer than the installer's",
    "NAME:Replace or NAME:Keep separated by commas, for the files answered otherwise",
    "Yes allows the restart the type manager's installation asks for",
    "the log's path (without it: QUORVIN.LOG in the temporary directory)",
    "Yes undoes an installation that fails",
};

const char* const kFormOpenings[] = {
    "; Answers recorded by SETUP.EXE /r=, for SETUP.EXE /s= or setuppack install --answers.\r\n",
    "; Answers recorded by SETUP.EXE /r=, for SETUP.EXE /s= or setuppack install --answers.\r\n"
    "; The installation was cancelled (or failed) before its end: these are the answers\r\n"
    "; given until then. AcceptAgreement is left out, so that SETUP.EXE /s= refuses this\r\n"
    "; file until a person has checked it and written AcceptAgreement=Yes.\r\n",
    "; Answers for SETUP.EXE /s= or setuppack install --answers, as this installer proposes\r\n"
    "; them. AcceptAgreement and Name are for a person to fill in: until then both refuse\r\n"
    "; this file, naming the key.\r\n",
};

// A value that reads back as it is: quoted when blanks surround it, a ";" would start a
// comment, or quotes enclose it already.
std::string Shown(const std::string& value)
{
    bool quote = !value.empty() &&
                 (value != Trim(value) || value[0] == ';' ||
                  value.find(" ;") != std::string::npos || value.find("\t;") != std::string::npos ||
                  (value.size() >= 2 && value[0] == '"' && value.back() == '"'));
    return quote ? "\"" + value + "\"" : value;
}

// The components' names in the plan's spelling, separated by commas.
std::string ComponentNames(uint8_t bits)
{
    std::string names;
    for (const PlanComponentName& c : PlanComponentNames)
        if (bits & c.bit)
            names += (names.empty() ? "" : ",") + std::string(c.name);
    return names;
}

// The run's one answer: the one given most often, Replace on a tie.
int RunReplaceAnswer(const Answers& a, unsigned given)
{
    int keep = 0;
    for (int i = 0; i < a.fileAnswerCount; i++)
        keep += a.fileAnswers[i].replace == ANSWER_KEEP ? 1 : -1;
    if (!a.fileAnswerCount)
        return (given & ANSWER_GIVEN_REPLACE) ? a.replaceNewer : ANSWER_REPLACE;
    return keep > 0 ? ANSWER_KEEP : ANSWER_REPLACE;
}

std::string FilesAnsweredOtherwise(const Answers& a, int runAnswer)
{
    std::string list;
    for (int i = 0; i < a.fileAnswerCount; i++)
        if (a.fileAnswers[i].replace != runAnswer)
            list += (list.empty() ? "" : ", ") + std::string(a.fileAnswers[i].name) +
                    (a.fileAnswers[i].replace == ANSWER_KEEP ? ":Keep" : ":Replace");
    return list;
}

// Each key's value in the file; "" leaves it to be filled in.
void KeyValues(const Answers& a, unsigned given, std::string* values)
{
    const char* yesNo[] = {"No", "Yes"};
    int runAnswer = RunReplaceAnswer(a, given);
    values[KEY_LANGUAGE] =
        a.language >= 1 && a.language <= LANGUAGE_LAST ? LanguageNames[a.language] : "";
    values[KEY_ACCEPT_AGREEMENT] = a.acceptAgreement ? "Yes" : "";
    values[KEY_DESTINATION] = Shown(a.destination);
    values[KEY_COMPONENTS] = ComponentNames(a.components);
    values[KEY_NAME] = Shown(a.name);
    values[KEY_ORGANISATION] = Shown(a.organisation);
    values[KEY_REPLACE_NEWER] = runAnswer == ANSWER_KEEP ? "Keep" : "Replace";
    values[KEY_REPLACE_FILES] = FilesAnsweredOtherwise(a, runAnswer);
    values[KEY_RESTART] = yesNo[a.restart != 0];
    values[KEY_LOG] = Shown(a.log);
    values[KEY_ROLLBACK] = yesNo[a.rollbackOnFailure != 0];
}

// Whether each key is written as a key (else as a comment, for a person to fill in).
void KeysWritten(const Answers& a, unsigned given, AnswerForm form, bool* written)
{
    written[KEY_LANGUAGE] = given & ANSWER_GIVEN_LANGUAGE;
    written[KEY_ACCEPT_AGREEMENT] =
        (given & ANSWER_GIVEN_AGREEMENT) && form != ANSWER_FORM_CANCELLED;
    written[KEY_DESTINATION] = (given & ANSWER_GIVEN_DESTINATION) && a.destination[0];
    written[KEY_COMPONENTS] = (given & ANSWER_GIVEN_DESTINATION) && a.components;
    written[KEY_NAME] = written[KEY_ORGANISATION] = given & ANSWER_GIVEN_PERSONALIZATION;
    written[KEY_REPLACE_NEWER] = given & ANSWER_GIVEN_REPLACE;
    written[KEY_REPLACE_FILES] = written[KEY_REPLACE_NEWER] && a.fileAnswerCount > 0;
    written[KEY_RESTART] = given & ANSWER_GIVEN_RESTART;
    written[KEY_LOG] = written[KEY_ROLLBACK] = false;
}

bool HasHighBytes(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

}  // namespace

std::string WriteAnswers(const Answers& answers, unsigned given, AnswerForm form)
{
    std::string values[KEY_COUNT];
    bool written[KEY_COUNT];
    KeyValues(answers, given, values);
    KeysWritten(answers, given, form, written);
    std::string body = std::string("[") + kSection + "]" + kLineEnd;
    for (int k = 0; k < KEY_COUNT; k++) {
        body += std::string("; ") + kKeyNames[k] + ": " + kKeyComments[k] + kLineEnd;
        body += std::string(written[k] ? "" : ";") + kKeyNames[k] + "=" +
                (written[k] ? values[k] : "") + kLineEnd;
    }
    std::string text = kFormOpenings[form];
    // A reader takes a file that is UTF-8 throughout for UTF-8: a name such as "\xC3\xA9"
    // would come back as one letter. A section sign alone is never UTF-8.
    std::string utf8;
    size_t bad;
    if (HasHighBytes(body) && FromUtf8(body.data(), body.size(), &utf8, &bad))
        text += "; \xA7 marks this text as the Windows character set (code page 1252)\r\n";
    return text + body;
}
