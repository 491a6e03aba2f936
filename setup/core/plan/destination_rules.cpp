/*
 * Computes the disk space each sized section of the install script needs, totals it for a
 * component selection, and checks destination text. ComputeSectionSizesFrom reads numbered and
 * language entries through the ScriptReader callback, counts each file with FileKilobytes and puts
 * each section's total in its slot through SectionSizeSlot. RequiredKilobytesFor then adds the
 * slots of the selected components, and SpaceLooksShort compares that total with the free space.
 * Sums run in 64 bits and Saturate clamps them to the int32 range. The remaining functions are
 * stateless text rules for the default destination, shown figures, drive letters and destination
 * paths.
 */
#include "setup/core/plan/destination_rules.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "setup/core/resources/components.h"

int SectionSizeSlot(int sectionId)
{
    switch (sectionId) {
    case SECTION_VIEWERPGM: return SIZE_SLOT_VIEWER;
    case SECTION_TYX: return SIZE_SLOT_TYX;
    case SECTION_PRINTDRV: return SIZE_SLOT_PRINT_DRIVER;
    case SECTION_SAMPLEART: return SIZE_SLOT_SAMPLE_ART;
    case SECTION_READMEFILE: return SIZE_SLOT_README;
    case SECTION_SRCHPLUGIN: return SIZE_SLOT_SEARCH;
    case SECTION_HELPFILE: return SIZE_SLOT_HELP;
    default: return -1;
    }
}

// Integer division drops the remainder and one is always added, so 0 bytes count 1 and 2048 bytes
// count 3.
int32_t FileKilobytes(int32_t size) { return size / 1024 + 1; }

// Clamps a 64-bit sum into the int32 range, so a count stops at the limit instead of wrapping.
static int32_t Saturate(int64_t sum)
{
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum;
}

// The numbered entries 1, 2, ... up to the first missing or empty one. A value with fewer
// fields than five still counts the size it gave (none: 0 bytes, one kilobyte).
static int64_t NumberedKilobytes(const ScriptReader* reader, const char* section)
{
    int64_t sum = 0;
    char key[16], value[SCRIPT_VALUE_SIZE];
    // The walk stops at the first key whose read gives nothing or an empty value, so a gap in the
    // numbering hides every later entry: with entries 1, 2 and 4, only 1 and 2 are counted.
    for (int k = 1;; k++) {
        snprintf(key, sizeof key, "%d", k);
        if (reader->read(reader->context, section, key, value, sizeof value) <= 0 || !value[0])
            return sum;
        FileEntry entry = {};
        // ParseFileEntry's result is not checked; because entry starts zeroed, a value it cannot
        // fill counts as 0 bytes, which is one kilobyte.
        ParseFileEntry(value, &entry);
        sum += FileKilobytes(entry.size);
    }
}

// Language entries Language-n-m of the chosen language. Unlike the installation walk, a
// value that does not parse ends only its group.
static int64_t LanguageKilobytes(const ScriptReader* reader, const char* section,
                                 const char* language)
{
    int64_t sum = 0;
    size_t length = language ? strlen(language) : 0;
    if (length == 0)
        return 0;  // an empty name would match every language
    char key[64], value[SCRIPT_LANGUAGE_VALUE_SIZE];
    // n numbers the groups and m the entries within a group. A missing first entry ends the whole
    // walk; a missing later entry or an unparsable value ends only its group, and the walk goes on
    // with group n+1.
    for (int n = 1;; n++) {
        for (int m = 1;; m++) {
            snprintf(key, sizeof key, SCRIPT_LANGUAGE_KEY_FORMAT, n, m);
            int read = reader->read(reader->context, section, key, value, sizeof value);
            if (read <= 0 || !value[0]) {
                if (m == 1)
                    return sum;
                break;
            }
            LanguageEntry parsed;
            if (!ParseLanguageEntry(value, &parsed))
                break;
            // Compares only the chosen name's length as a prefix, so language "Eng" also matches
            // an entry for "English".
            if (strncmp(parsed.language, language, length) != 0)
                continue;
            FileEntry entry = {};
            ParseFileEntry(parsed.entryText, &entry);
            sum += FileKilobytes(entry.size);
        }
    }
}

void ComputeSectionSizesFrom(const ScriptReader* reader, const char* language,
                             int32_t sizes[SIZE_SLOT_COUNT])
{
    for (int i = 0; i < SIZE_SLOT_COUNT; i++)
        sizes[i] = 0;
    // Walks the numeric range of ids from SECTION_VIEWERPGM to SECTION_HELPFILE; ids in it without
    // a slot are skipped.
    for (int id = SECTION_VIEWERPGM; id <= SECTION_HELPFILE; id++) {
        int slot = SectionSizeSlot(id);
        if (slot < 0)
            continue;  // OLEFiles: nothing installs it, so it needs no room
        const char* section = ScriptSectionNames[id];
        // Both partial sums are 64-bit, so adding them cannot overflow before Saturate clamps the
        // total.
        sizes[slot] = Saturate(NumberedKilobytes(reader, section) +
                               LanguageKilobytes(reader, section, language));
    }
}

int32_t RequiredKilobytesFor(unsigned selection, const int32_t sizes[SIZE_SLOT_COUNT])
{
    // Each COMPONENT_ bit is mapped to its slot here; a selection bit missing from this table adds
    // nothing.
    static const struct {
        unsigned bit;
        int slot;
    } kParts[] = {
        {COMPONENT_VIEWER, SIZE_SLOT_VIEWER}, {COMPONENT_SAMPLE_ART, SIZE_SLOT_SAMPLE_ART},
        {COMPONENT_README, SIZE_SLOT_README}, {COMPONENT_HELP, SIZE_SLOT_HELP},
        {COMPONENT_TYX_FILES, SIZE_SLOT_TYX}, {COMPONENT_PRINT_DRIVER, SIZE_SLOT_PRINT_DRIVER},
        {COMPONENT_SEARCH, SIZE_SLOT_SEARCH},
    };
    int64_t sum = 0;
    for (const auto& part : kParts)
        if (selection & part.bit)
            sum += sizes[part.slot];
    return Saturate(sum);
}

void ComposeDefaultDestination(const char* drive, const char* directory, char* out, size_t size)
{
    if (size == 0)
        return;
    // snprintf truncates the drive to fit and terminates it, since size is at least 1.
    snprintf(out, size, "%s", drive);
    size_t n = strlen(out);
    // A lone letter "D" or two characters such as "D\" become "D:"; text already of the form "D:",
    // or longer text, is left as it is. It needs size of at least 3 for the letter, the colon and
    // the terminator.
    if ((n == 1 || (n == 2 && out[1] != ':')) && size >= 3) {
        out[1] = ':';
        out[2] = '\0';
        n = 2;
    }
    // The directory follows the drive in whatever room is left and is cut short if it does not
    // fit; drive "D" and directory "\APP" give "D:\APP".
    snprintf(out + n, size - n, "%s", directory);
}

int SpaceLooksShort(int64_t requiredKb, int64_t availableKb)
{
    // The reserve is a fifth of the requirement, rounded down: a requirement of 1000 KB needs at
    // least 1200 KB free, so 1199 looks short and 1200 does not.
    return availableKb < requiredKb + requiredKb / 5;
}

int64_t ReadKilobytes(const char* text)
{
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        // Returns INT64_MAX before value*10+9 could overflow. Reading stops at the first
        // non-digit, so "1,234 KB" reads as 1.
        if (value > (INT64_MAX - 9) / 10)
            return INT64_MAX;
        value = value * 10 + (*text - '0');
    }
    return value;
}

static int IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char DestinationDriveLetter(const char* text)
{
    if (!IsAsciiLetter(text[0]) || text[1] != ':')
        return 0;
    // A lower-case letter is folded to upper case, so "d:\x" gives 'D'.
    return text[0] >= 'a' ? (char)(text[0] - 'a' + 'A') : text[0];
}

// "CON", "nul.txt", "COM1 ": names that open a device wherever they stand.
static int IsDeviceName(const char* name, size_t length)
{
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    // The base name is the part before the first dot, with trailing blanks dropped, so "COM1 .txt"
    // has the base "COM1".
    size_t base = 0;
    while (base < length && name[base] != '.')
        base++;
    while (base > 0 && name[base - 1] == ' ')
        base--;
    char upper[8];
    // A base of 8 characters or more cannot match any listed device and would not fit in upper.
    if (base == 0 || base >= sizeof upper)
        return 0;
    for (size_t i = 0; i < base; i++)
        upper[i] = (name[i] >= 'a' && name[i] <= 'z') ? (char)(name[i] - 'a' + 'A') : name[i];
    upper[base] = '\0';
    for (const char* device : kDevices)
        if (strcmp(upper, device) == 0)
            return 1;
    // Only COM1 to COM9 and LPT1 to LPT9 are matched; COM0 and COM10 are not.
    return base == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

int IsUsableDestination(const char* path)
{
    size_t length = strlen(path);
    if (length < 3 || length > DESTINATION_MAX_LENGTH || !IsAsciiLetter(path[0]) ||
        path[1] != ':' || path[2] != '\\')
        return 0;
    // Each iteration checks one name between backslashes.
    for (const char* p = path + 3; *p;) {
        size_t n = strcspn(p, "\\");
        // An empty name comes from a doubled backslash or a closing one. Only a closing one is
        // accepted, so "C:\A\" passes and "C:\A\\B" fails.
        if (n == 0)
            return p[0] == '\\' && p[1] == '\0' ? 1 : 0;  // only a closing backslash may follow one
        for (size_t i = 0; i < n; i++) {
            unsigned char c = (unsigned char)p[i];
            // Refuses control characters and the characters Windows forbids in names; a ':' here
            // would name a stream.
            if (c < 32 || strchr("<>:\"/|?*", c))
                return 0;
        }
        // Windows drops trailing dots and blanks, so such a name is not the one typed.
        if (p[n - 1] == '.' || p[n - 1] == ' ' || IsDeviceName(p, n))
            return 0;
        // Steps past the name and the backslash after it, if there is one.
        p += n;
        if (*p)
            p++;
    }
    return 1;
}
