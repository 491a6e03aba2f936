// Fuzz target: any bytes as an install script. Every member the script names goes through
// the value parsers, every deletion and INI entry through the section text rules, and the
// whole input also goes to each parser as one value in a buffer of exactly its size, so
// that the sanitizer sees any read past a value's end. Beyond "no crash":
// - every parsed file entry and language entry re-formats to a value that parses to the
//   same entry, and so does every split INI entry;
// - the placeholder expansion gives the plain expansion of its value, cut to 255
//   characters, and a file name matches a deletion pattern exactly when a plain matcher
//   says so;
// - member names and relative destinations keep to their buffers and their rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/script.h"
#include "setup/core/formats/section_text.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_script: %s\n", what);
        abort();
    }
}

// Directories of the six destination tokens: with and without a trailing backslash, and
// one long enough to meet the 255-character limit of an expanded value.
const std::string kLongDirectory = "C:\\" + std::string(200, 'L');
const char* const kDirectories[DEST_RELATIVE] = {"C:\\WINDOWS",  "C:\\WINDOWS\\SYSTEM\\",
                                                 "D:\\QUORREAD", kLongDirectory.c_str(),
                                                 "E:\\PFM\\",    "C:\\TEMP\\~QUOR"};

char PackingLetter(uint16_t packing)
{
    static const char letters[] = {'N', 'A', 'B', 'X'};
    return letters[packing & 3];
}

std::string FormatFileEntry(const FileEntry& e)
{
    return std::to_string(e.disk) + "," + e.fileName + "," + std::to_string(e.size) + "," +
           PackingLetter(e.packing) + "," + e.destination;
}

bool SameEntry(const FileEntry& a, const FileEntry& b)
{
    return a.disk == b.disk && strcmp(a.fileName, b.fileName) == 0 && a.size == b.size &&
           a.packing == b.packing && strcmp(a.destination, b.destination) == 0;
}

void CheckFileEntry(const FileEntry& e)
{
    Check(e.packing <= PACKING_OTHER, "packing code out of range");
    FileEntry again;
    Check(ParseFileEntry(FormatFileEntry(e).c_str(), &again) == 1,
          "a re-formatted file entry does not parse");
    Check(SameEntry(e, again), "a re-formatted file entry parses to another entry");

    char member[SCRIPT_LANGUAGE_VALUE_SIZE];
    MemberName(e.fileName, e.packing, member, sizeof member);
    size_t n = strlen(e.fileName);
    Check(strlen(member) == n, "a member name has another length than its file name");
    Check(strncmp(member, e.fileName, n - 1) == 0 &&
              member[n - 1] == (e.packing == PACKING_STORED ? e.fileName[n - 1] : '_'),
          "a member name breaks the packing rule");

    char out[260];
    if (DestinationToken(e.destination) == DEST_RELATIVE &&
        RelativeDestination(kDirectories[DEST_CHOSEN], e.destination, out, sizeof out)) {
        std::string want = std::string(kDirectories[DEST_CHOSEN]) + (e.destination + 1);
        if (!want.empty() && want.back() == '\\')
            want.pop_back();
        Check(want == out, "a relative destination is not the directory and the rest");
    }
}

void CheckLanguageEntry(const LanguageEntry& l)
{
    Check(l.language[0] && l.installedName[0] && l.entryText[0],
          "a language entry has an empty part");
    std::string value = std::string(l.language) + "," + l.installedName + "," + l.entryText;
    LanguageEntry again;
    Check(ParseLanguageEntry(value.c_str(), &again) == 1,
          "a re-formatted language entry does not parse");
    Check(strcmp(again.language, l.language) == 0 &&
              strcmp(again.installedName, l.installedName) == 0 &&
              strcmp(again.entryText, l.entryText) == 0,
          "a re-formatted language entry parses to another entry");
}

// The expansion without any limit, cut afterwards.
std::string PlainExpansion(const char* value)
{
    std::string out;
    for (const char* p = value; *p;) {
        int token = -1;
        if (*p == '!')
            for (int i = 0; i < DEST_RELATIVE && token < 0; i++)
                if (strncmp(p + 1, DestinationTokens[i], strlen(DestinationTokens[i])) == 0)
                    token = i;
        if (token < 0) {
            out += *p++;
            continue;
        }
        out += kDirectories[token];
        if (out.back() != '\\')
            out += '\\';
        p += 1 + strlen(DestinationTokens[token]);
        if (*p)
            out += *p++;  // the character behind a placeholder is taken as it is
    }
    return out.substr(0, SECTION_VALUE_SIZE - 1);
}

void CheckIniEntry(const char* value)
{
    IniEntryText e;
    if (!SplitIniEntry(value, &e))
        return;
    Check(e.fileName[0] && e.section[0] && e.key[0], "an INI entry has an empty name");
    std::string text = std::string(e.fileName) + "," + e.section + "," + e.key + "," + e.value;
    IniEntryText again;
    Check(SplitIniEntry(text.c_str(), &again) == 1, "a re-formatted INI entry does not split");
    Check(strcmp(again.fileName, e.fileName) == 0 && strcmp(again.section, e.section) == 0 &&
              strcmp(again.key, e.key) == 0 && strcmp(again.value, e.value) == 0,
          "a re-formatted INI entry splits into other parts");

    std::string want = PlainExpansion(e.value);
    ExpandPlaceholdersWith(e.value, kDirectories);
    Check(want == e.value, "the placeholder expansion differs from the plain expansion");
}

void CheckDeletePattern(const char* value)
{
    char destination[SECTION_VALUE_SIZE], pattern[SECTION_VALUE_SIZE];
    if (!SplitDeletePattern(value, destination, pattern))
        return;
    Check(destination[0] && pattern[0], "a deletion pattern has an empty part");
    Check(!strchr(pattern, ':') && !strchr(pattern, ' ') && pattern[0] != '\\',
          "a deletion pattern reaches outside its directory");
}

int OnMember(void*, const ScriptMember* m)
{
    if (!m->valid)
        return 1;
    CheckFileEntry(m->entry);
    if (m->installedName) {
        LanguageEntry l;
        Check(ParseLanguageEntry(m->value, &l) == 1, "a valid language member does not parse");
        CheckLanguageEntry(l);
    }
    return 1;
}

int OnDeletion(void*, const char*, const char* value)
{
    CheckDeletePattern(value);
    return 1;
}

int OnIniEntry(void*, const char*, const char* value)
{
    CheckIniEntry(value);
    return 1;
}

int OnLanguageFile(void* context, const char* installedName, const char* entryText)
{
    FileEntry e;
    Check(installedName[0] && entryText[0], "a language file without a name or entry");
    if (ParseFileEntry(entryText, &e))
        CheckFileEntry(e);
    return ++*(int*)context % 3 != 0;  // now and then a failed installation ends the walk
}

// Whether name matches pattern, by dynamic programming over both: "*" any run, "?" one
// character, ASCII case ignored, "*.*" every name.
bool PlainMatch(const std::string& name, const std::string& pattern)
{
    if (pattern == "*.*")
        return true;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; };
    // can[j]: the name's first i characters match the pattern's first j.
    std::vector<bool> can(pattern.size() + 1);
    can[0] = true;
    for (size_t j = 1; j <= pattern.size(); j++)
        can[j] = can[j - 1] && pattern[j - 1] == '*';
    for (size_t i = 1; i <= name.size(); i++) {
        std::vector<bool> next(pattern.size() + 1);
        for (size_t j = 1; j <= pattern.size(); j++) {
            char c = pattern[j - 1];
            next[j] = c == '*' ? next[j - 1] || can[j]
                               : can[j - 1] && (c == '?' || upper(c) == upper(name[i - 1]));
        }
        can = next;
    }
    return can[pattern.size()];
}

// The whole input as one value, NUL-terminated in a buffer of exactly its size.
void CheckOneValue(const uint8_t* data, size_t size)
{
    std::vector<char> value(data, data + size);
    value.push_back('\0');
    FileEntry e;
    if (ParseFileEntry(value.data(), &e))
        CheckFileEntry(e);
    LanguageEntry l;
    if (ParseLanguageEntry(value.data(), &l))
        CheckLanguageEntry(l);
    CheckDeletePattern(value.data());
    CheckIniEntry(value.data());
    DestinationToken(value.data());
    // "name|pattern": a found file name against a deletion pattern.
    if (const char* bar = strchr(value.data(), '|')) {
        std::string name(value.data(), (size_t)(bar - value.data())), pattern(bar + 1);
        Check(NameMatchesPattern(name.c_str(), pattern.c_str()) == (int)PlainMatch(name, pattern),
              "a name matches a deletion pattern otherwise than the plain rule says");
    }
    char out[SECTION_VALUE_SIZE];
    RelativeDestination(kDirectories[DEST_CHOSEN], value.data(), out, sizeof out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckOneValue(data, size);

    IniFile ini;
    if (!IniFileFromText(&ini, (const char*)data, size))
        return 0;
    ScriptReader reader = IniFileReader(&ini);
    ForEachScriptMember(&reader, OnMember, nullptr);
    for (int s = SECTION_INSTALLPGM; s < SECTION_COUNT; s++) {
        const char* section = ScriptSectionNames[s];
        ForEachNumberedValue(&reader, section, "DelFiles-", OnDeletion, nullptr);
        ForEachNumberedValue(&reader, section, "INI-", OnIniEntry, nullptr);
        ForEachNumberedValue(&reader, section, "MUL-", OnIniEntry, nullptr);
        int calls = 0;
        InstallLanguageFilesFrom(&reader, s, "English", OnLanguageFile, &calls);
    }
    char value[SCRIPT_VALUE_SIZE];
    IniFileGet(&ini, SCRIPT_OPTIONS, "Product", value, 80);
    IniFileFree(&ini);
    return 0;
}
