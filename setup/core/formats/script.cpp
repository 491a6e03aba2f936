// Value syntax and enumeration rules of the install script.
#include "setup/core/formats/script.h"

#include <cstdio>
#include <cstring>

// Indexed by section id; ForEachScriptMember starts at SECTION_INSTALLPGM, so it never enumerates
// entry 0.
const char* const ScriptSectionNames[SECTION_COUNT] = {
    "NULL",         "InstallPgm",     "ViewerPgm",      "Tyx",        "PrintDrv",
    "SampleArt",    "OLEFiles",       "ReadMeFile",     "SrchPlugin", "HelpFile",
    "TyxDllAndDrv", "TyxOldVVVFiles", "TyxNewVVVFiles", "Tyx30Fonts", "TyxNewQcQdFonts",
    "TyxCnfFile",   "PlugIns",
};

const char SCRIPT_FILE_NAME[] = "UNPACK.INI";
const char SCRIPT_OPTIONS[] = "InstallOptions";
const char SCRIPT_REGEDIT_KEY[] = "Regedit";
const char SCRIPT_LANGUAGE_KEY_FORMAT[] = "Language-%d-%d";

// Indexed by the DEST_ ids; DEST_RELATIVE is also the number of tokens.
const char* const DestinationTokens[DEST_RELATIVE] = {
    "WINDOWSDIR", "WINDOWSSYSDIR", ".", "PFB_DIR", "PFM_DIR", "TEMP_DIR",
};

static char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Compares whole strings, ignoring ASCII case. The loop stops at a's end or at the first mismatch,
// and the last test holds only when both strings end there. So "windowsdir" equals "WINDOWSDIR"
// but "WINDOWSDIR2" does not.
static int EqualNoCase(const char* a, const char* b)
{
    while (*a && AsciiUpper(*a) == AsciiUpper(*b)) {
        a++;
        b++;
    }
    return AsciiUpper(*a) == AsciiUpper(*b);
}

// Leading blanks and tabs, an optional sign, then digits up to the first other
// character; wraps like the 32-bit arithmetic it stands for instead of overflowing.
static uint32_t ParseDecimal(const char* s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    int negative = 0;
    if (*s == '-' || *s == '+')
        negative = *s++ == '-';
    uint32_t n = 0;
    while (*s >= '0' && *s <= '9')
        n = n * 10u + (uint32_t)(*s++ - '0');
    // Negation wraps too: "-1" gives 0xFFFFFFFF, which reads back as -1 in an int32_t, and
    // "4294967297" gives 1.
    return negative ? 0u - n : n;
}

// A size field of digits alone (after blanks and a "+") whose value fits 31 bits.
static int SizeInRange(const char* s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s == '-')
        return 0;
    if (*s == '+')
        s++;
    uint64_t n = 0;
    // The test follows each digit, so n never exceeds 21,474,836,479 and cannot overflow 64 bits;
    // a field with no digits counts as 0 and passes.
    for (; *s >= '0' && *s <= '9'; s++)
        if ((n = n * 10 + (uint64_t)(*s - '0')) > INT32_MAX)
            return 0;
    return 1;
}

static void CopyText(char* out, size_t size, const char* from, size_t length)
{
    // size must be at least 1; a longer text is cut to size - 1 characters.
    if (length >= size)
        length = size - 1;
    memcpy(out, from, length);
    out[length] = '\0';
}

// The next field separated by runs of the characters in separators, or NULL.
static const char* NextField(const char** cursor, const char* separators, size_t* length)
{
    // The field is not NUL-terminated: it is the length characters at the returned pointer, and
    // cursor moves to just past them.
    const char* p = *cursor + strspn(*cursor, separators);
    if (*p == '\0')
        return NULL;
    *length = strcspn(p, separators);
    *cursor = p + *length;
    return p;
}

uint16_t PackingCode(const char* field)
{
    // Only the first character counts, so "Binary" and "b" are both PACKING_BINARY and an empty
    // field is PACKING_OTHER.
    switch (AsciiUpper(field[0])) {
    case 'N': return PACKING_STORED;
    case 'A': return PACKING_TEXT;
    case 'B': return PACKING_BINARY;
    default: return PACKING_OTHER;
    }
}

int ParseFileEntry(const char* value, FileEntry* entry)
{
    memset(entry, 0, sizeof *entry);
    // The disk is read from the value's start and stops at the comma; non-digits there give 0
    // rather than a failure.
    entry->disk = (int16_t)ParseDecimal(value);
    const char* cursor = strchr(value, ',');
    if (cursor == NULL)
        return 0;
    const char* fields[4];
    size_t lengths[4];
    for (int i = 0; i < 4; i++) {
        // Blanks and commas both separate fields, so no field can hold a blank. "2,HELP.HLP,
        // 40960,N,.\HELP" gives HELP.HLP, 40960, PACKING_STORED and ".\HELP". Anything after the
        // fifth field is ignored.
        fields[i] = NextField(&cursor, ", ", &lengths[i]);
        if (fields[i] == NULL)
            return 0;
        switch (i) {
        case 0: CopyText(entry->fileName, sizeof entry->fileName, fields[0], lengths[0]); break;
        case 1:
            entry->size = (int32_t)ParseDecimal(fields[1]);
            entry->sizeOutOfRange = !SizeInRange(fields[1]);
            break;
        case 2: entry->packing = PackingCode(fields[2]); break;
        case 3:
            CopyText(entry->destination, sizeof entry->destination, fields[3], lengths[3]);
            break;
        }
    }
    return 1;
}

void MemberName(const char* fileName, uint16_t packing, char* out, size_t size)
{
    CopyText(out, size, fileName, strlen(fileName));
    size_t n = strlen(out);
    // "VIEWER.EXE" packed with B becomes "VIEWER.EX_"; a stored file keeps its name, and an empty
    // name stays empty.
    if (packing != PACKING_STORED && n > 0)
        out[n - 1] = '_';
}

int DestinationToken(const char* text)
{
    for (int i = 0; i < DEST_RELATIVE; i++)
        if (EqualNoCase(text, DestinationTokens[i]))
            return i;
    return DEST_RELATIVE;
}

int RelativeDestination(const char* directory, const char* text, char* out, size_t size)
{
    // The first character, normally the ".", is dropped; an empty text adds nothing.
    const char* rest = text[0] ? text + 1 : text;
    size_t dl = strlen(directory), rl = strlen(rest);
    // The check leaves room for the NUL that the second memcpy copies along with rest.
    if (dl + rl >= size)
        return 0;
    memcpy(out, directory, dl);
    memcpy(out + dl, rest, rl + 1);
    size_t n = dl + rl;
    // Only one trailing backslash is removed, so ".\" under "D:\Q" gives "D:\Q".
    if (n > 0 && out[n - 1] == '\\')
        out[n - 1] = '\0';
    return 1;
}

int ParseLanguageEntry(const char* value, LanguageEntry* entry)
{
    memset(entry, 0, sizeof *entry);
    const char* comma1 = strchr(value, ',');
    if (comma1 == NULL || comma1 == value)
        return 0;
    const char* installed = comma1 + 1;
    const char* comma2 = strchr(installed, ',');
    if (comma2 == NULL || comma2 == installed)
        return 0;
    const char* text = comma2 + 1;
    // The entry text may hold commas, as a file entry does; only a blank ends it.
    size_t textLength = strcspn(text, " ");
    if (textLength == 0)
        return 0;
    // Each part is cut to its buffer; the language and the installed name stop at their commas.
    CopyText(entry->language, sizeof entry->language, value, (size_t)(comma1 - value));
    CopyText(entry->installedName, sizeof entry->installedName, installed,
             (size_t)(comma2 - installed));
    CopyText(entry->entryText, sizeof entry->entryText, text, textLength);
    return 1;
}

int ForEachNumberedValue(const ScriptReader* reader, const char* section, const char* prefix,
                         ScriptValueFn fn, void* context)
{
    char key[64], value[SCRIPT_VALUE_SIZE];
    // Values are read until the first missing or empty one, so a gap ends the family and entries
    // after it are never seen.
    for (unsigned n = 1;; n++) {
        snprintf(key, sizeof key, "%s%u", prefix, n);
        if (reader->read(reader->context, section, key, value, sizeof value) <= 0 ||
            value[0] == '\0')
            return 1;
        if (!fn(context, key, value))
            return 0;
    }
}

int ForEachLanguageValue(const ScriptReader* reader, const char* section, ScriptValueFn fn,
                         void* context)
{
    char key[64], value[SCRIPT_LANGUAGE_VALUE_SIZE];
    for (int n = 1;; n++) {
        for (int m = 1;; m++) {
            snprintf(key, sizeof key, SCRIPT_LANGUAGE_KEY_FORMAT, n, m);
            if (reader->read(reader->context, section, key, value, sizeof value) <= 0 ||
                value[0] == '\0') {
                // A gap in m ends the group, and a gap at m = 1 ends every group. With
                // Language-1-1, Language-1-2 and Language-2-1 present and Language-3-1 missing,
                // three values are visited and 1 is returned.
                if (m == 1)
                    return 1;
                break;
            }
            if (!fn(context, key, value))
                return 0;
        }
    }
}

// The filter state, handed to InstallOneLanguageValue through the enumeration's context pointer.
struct LanguageWalk {
    const char* language;
    size_t languageLength;
    LanguageFileTarget target;
    void* context;
};

static int InstallOneLanguageValue(void* context, const char*, const char* value)
{
    LanguageWalk* walk = (LanguageWalk*)context;
    // Returning 1 passes over an entry for another language and keeps the enumeration going; a
    // matching entry that does not parse stops it with 0.
    if (strncmp(value, walk->language, walk->languageLength) != 0)
        return 1;
    LanguageEntry entry;
    if (!ParseLanguageEntry(value, &entry))
        return 0;
    return walk->target(walk->context, entry.installedName, entry.entryText) ? 1 : 0;
}

int InstallLanguageFilesFrom(const ScriptReader* reader, int sectionId, const char* language,
                             LanguageFileTarget target, void* context)
{
    // An id outside the table is refused before it can index ScriptSectionNames.
    if (sectionId < 0 || sectionId >= SECTION_COUNT)
        return 0;
    LanguageWalk walk = {language, strlen(language), target, context};
    return ForEachLanguageValue(reader, ScriptSectionNames[sectionId], InstallOneLanguageValue,
                                &walk);
}

// The context for ReportMember: the caller's callback, plus the section and kind of value being
// walked. ForEachScriptMember updates section and language between enumerations.
struct MemberWalk {
    ScriptMemberFn fn;
    void* context;
    int section;
    int language;  // the values are language entries
};

static int ReportMember(void* context, const char* key, const char* value)
{
    MemberWalk* walk = (MemberWalk*)context;
    ScriptMember m;
    // Zeroing leaves installedName NULL and member empty for every value that is not a valid
    // language entry.
    memset(&m, 0, sizeof m);
    m.section = walk->section;
    m.key = key;
    m.value = value;
    LanguageEntry language;
    if (walk->language) {
        // Both parses must succeed: first the value as a language entry, then its entry text as a
        // file entry. ParseLanguageEntry zeroes language before anything else, so installedName is
        // at worst an empty string.
        m.valid =
            ParseLanguageEntry(value, &language) && ParseFileEntry(language.entryText, &m.entry);
        // key, value and installedName point into buffers of the enumeration and of this call, so
        // they are valid only while fn runs.
        m.installedName = language.installedName;
    } else {
        m.valid = ParseFileEntry(value, &m.entry);
    }
    if (m.valid)
        MemberName(m.entry.fileName, m.entry.packing, m.member, sizeof m.member);
    else
        memset(&m.entry, 0, sizeof m.entry);
    return walk->fn(walk->context, &m);
}

int ForEachScriptMember(const ScriptReader* reader, ScriptMemberFn fn, void* context)
{
    MemberWalk walk = {fn, context, 0, 0};
    char value[SCRIPT_VALUE_SIZE];
    // Within each section the numbered entries "1", "2" ... come first, then Regedit, then the
    // language entries. The first 0 from fn stops the whole walk.
    for (int s = SECTION_INSTALLPGM; s < SECTION_COUNT; s++) {
        const char* section = ScriptSectionNames[s];
        walk.section = s;
        walk.language = 0;
        if (!ForEachNumberedValue(reader, section, "", ReportMember, &walk))
            return 0;
        // Regedit is a single value and is reported only when it reads non-empty.
        if (reader->read(reader->context, section, SCRIPT_REGEDIT_KEY, value, sizeof value) > 0 &&
            !ReportMember(&walk, SCRIPT_REGEDIT_KEY, value))
            return 0;
        walk.language = 1;
        if (!ForEachLanguageValue(reader, section, ReportMember, &walk))
            return 0;
    }
    return 1;
}
