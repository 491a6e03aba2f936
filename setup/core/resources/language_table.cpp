// Language tables; see language_table.h.
#include "setup/core/resources/language_table.h"

#include "port/cp1252.h"
#include "setup/core/resources/resource.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Indexed by language number, with 0 empty. LanguageNumberFromScriptName compares the script's
// values with these spellings, ignoring case only.
const char* const LanguageNames[LANGUAGE_LAST + 1] = {
    "",        "English",  "French", "German",    "Spanish", "Swedish",
    "Finnish", "Norwegan", "Danish", "Portugese", "Italian", "Dutch",
};

// Entry k is the number of display name k. For example, entry 0 is 3 for "Deutsch", and entry 2 is
// 1 for "English".
const int LanguageDisplayOrder[LANGUAGE_DISPLAY_COUNT] = {3, 11, 1, 4, 2, 10, 5};
const char* const LanguageDisplayNames[LANGUAGE_DISPLAY_COUNT] = {
    "Deutsch",
    "Nederlands",
    "English",
    "Espa\xF1"
    "ol",
    "Fran\xE7"
    "ais",
    "Italiano",
    "Svenska",
};

struct WindowsLanguage {
    const char* id;
    int number;
};
// Several Windows identifiers can give one number, such as "enu" and "eng" both giving 1.
static const WindowsLanguage kWindowsLanguages[] = {
    {"enu", 1}, {"eng", 1}, {"fra", 2}, {"frc", 2}, {"deu", 3}, {"esp", 4},  {"esn", 4},
    {"sve", 5}, {"fin", 6}, {"nor", 7}, {"dan", 8}, {"ptg", 9}, {"ita", 10}, {"nld", 11},
};

struct LanguageCode {
    char code[4];
    int number;
};
// The empty code ends LanguageCodeFor's search. Row 1 is its answer for a number with no row.
static const LanguageCode kCodes[] = {
    {"DAN", 8},  {"NLD", 11}, {"ENG", 1}, {"FIN", 6}, {"FRA", 2}, {"DEU", 3},
    {"ITA", 10}, {"NOR", 7},  {"ESP", 4}, {"SVE", 5}, {"", 0},
};

static int EqualNoCase(const char* a, const char* b)
{
    for (;; a++, b++) {
        // Both characters are upper-cased in the Windows character set, so accented letters match
        // across case. The loop ends at the first difference, or at the shared terminator.
        unsigned char x = Cp1252Upper((unsigned char)*a), y = Cp1252Upper((unsigned char)*b);
        if (x != y)
            return 0;
        if (x == '\0')
            return 1;
    }
}

const char* InstalledLanguageName(int number)
{
    return LanguageNames[number >= 1 && number <= LANGUAGE_LAST ? number : 1];
}

int LanguageOffered(int number) { return LanguageDisplayString(number) != 0; }

int LanguageDisplayString(int number)
{
    for (int k = 0; k < LANGUAGE_DISPLAY_COUNT; k++)
        if (LanguageDisplayOrder[k] == number)
            return IDS_LANGUAGE_NAME_FIRST + k;
    return 0;
}

int LanguageNumberFromWindowsId(const char* id)
{
    if (strlen(id) != 3)
        return 1;
    for (const WindowsLanguage& w : kWindowsLanguages)
        if (EqualNoCase(id, w.id))
            return w.number;
    return 1;
}

int LanguageNumberFromScriptName(const char* name)
{
    for (int n = 1; n <= LANGUAGE_LAST; n++)
        if (EqualNoCase(name, LanguageNames[n]))
            return n;
    return 0;
}

int LanguageNumberFromText(const char* text)
{
    // Text that starts with a digit must be all digits. The check of n before each step stops long
    // input from growing: "123" gives 1, then 12, and the "3" returns 0. "011" gives 11.
    if (text[0] >= '0' && text[0] <= '9') {
        int n = 0;
        for (const char* p = text; *p; p++) {
            if (*p < '0' || *p > '9' || n > LANGUAGE_LAST)
                return 0;
            n = n * 10 + (*p - '0');
        }
        return n >= 1 && n <= LANGUAGE_LAST ? n : 0;
    }
    if (int n = LanguageNumberFromScriptName(text))
        return n;
    for (int k = 0; k < LANGUAGE_DISPLAY_COUNT; k++)
        if (EqualNoCase(text, LanguageDisplayNames[k]))
            return LanguageDisplayOrder[k];
    return 0;
}

const char* LanguageCodeFor(int number)
{
    for (const LanguageCode* row = kCodes; row->code[0]; row++)
        if (row->number == number)
            return row->code;
    return kCodes[1].code;
}

int ScriptOfferedLanguages(const ScriptReader* reader, int* numbers, int max)
{
    int count = 0;
    char key[32], value[SCRIPT_LANGUAGE_VALUE_SIZE];
    for (int i = 1; i <= 32; i++) {
        // The keys run from Language-1-1 to at most Language-1-32. A failed read or an empty value
        // ends the list.
        snprintf(key, sizeof key, SCRIPT_LANGUAGE_KEY_FORMAT, 1, i);
        if (reader->read(reader->context, ScriptSectionNames[SECTION_INSTALLPGM], key, value,
                         sizeof value) <= 0 ||
            value[0] == '\0')
            break;
        // Only the part before the first comma names the language.
        char* comma = strchr(value, ',');
        if (comma)
            *comma = '\0';
        int n = LanguageNumberFromScriptName(value);
        // A language the dialog does not offer, or one past max, is skipped, but reading goes on.
        if (LanguageOffered(n) && count < max)
            numbers[count++] = n;
    }
    return count;
}

int UninstallLanguageNumber(int recorded, int usual, const int* offered, int count)
{
    if (count <= 0)
        return 1;
    // The recorded number is tried before the usual one. A 0 never matches, because wanted must be
    // positive.
    for (int wanted : {recorded, usual})
        for (int i = 0; i < count; i++)
            if (wanted > 0 && offered[i] == wanted)
                return wanted;
    // For example, recorded 0, usual 9 not offered, and offered {3, 1} give 3.
    return offered[0];
}
