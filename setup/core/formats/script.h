// The install script "UNPACK.INI": its section ids, the syntax of its values and the
// rules by which its numbered and language entries are enumerated. The script is only
// ever read one value at a time; this core reaches it through a ScriptReader, which is
// GetPrivateProfileString in setup (script_win32.cpp) and the small INI reader of
// ini_file.h on the host side (setuppack, tests).
#pragma once

#include <cstddef>
#include <cstdint>

// Component sections, by section id.
enum {
    SECTION_NULL = 0,
    SECTION_INSTALLPGM = 1,
    SECTION_VIEWERPGM = 2,
    SECTION_TYX = 3,
    SECTION_PRINTDRV = 4,
    SECTION_SAMPLEART = 5,
    SECTION_OLEFILES = 6,
    SECTION_READMEFILE = 7,
    SECTION_SRCHPLUGIN = 8,
    SECTION_HELPFILE = 9,
    SECTION_TYXDLLANDDRV = 10,
    SECTION_TYXOLDVVVFILES = 11,
    SECTION_TYXNEWVVVFILES = 12,
    SECTION_TYX30FONTS = 13,
    SECTION_TYXNEWQCQDFONTS = 14,
    SECTION_TYXCNFFILE = 15,
    SECTION_PLUGINS = 16,
    SECTION_COUNT = 17,
};
extern const char* const ScriptSectionNames[SECTION_COUNT];

// Fixed names of the script. The key prefixes also live in setup's own string table
// (strings 1, 9, 10, 13, 80); these are the same texts for code that has no resources.
extern const char SCRIPT_FILE_NAME[];            // "UNPACK.INI"
extern const char SCRIPT_OPTIONS[];              // "InstallOptions"
extern const char SCRIPT_REGEDIT_KEY[];          // "Regedit"
extern const char SCRIPT_LANGUAGE_KEY_FORMAT[];  // "Language-%d-%d"

// Values are read into 255-byte buffers (254 characters count); language entries into
// 256-byte ones.
constexpr int SCRIPT_VALUE_SIZE = 255;
constexpr int SCRIPT_LANGUAGE_VALUE_SIZE = 256;

// Packing codes of a file entry; every code but PACKING_STORED is an implode stream.
enum {
    PACKING_STORED = 0,
    PACKING_TEXT = 1,
    PACKING_BINARY = 2,
    PACKING_OTHER = 3
};

struct FileEntry {
    int16_t disk;
    char fileName[SCRIPT_LANGUAGE_VALUE_SIZE];
    int32_t size;
    uint16_t packing;
    char destination[SCRIPT_LANGUAGE_VALUE_SIZE];
    // The size field is negative or above 2,147,483,647: size then holds it modulo 2^32,
    // as the space estimate has always counted it.
    int sizeOutOfRange;
};

// Destination tokens in the order they are tried; DEST_RELATIVE for anything else.
enum {
    DEST_WINDOWSDIR = 0,
    DEST_WINDOWSSYSDIR = 1,
    DEST_CHOSEN = 2,  // "."
    DEST_PFB_DIR = 3,
    DEST_PFM_DIR = 4,
    DEST_TEMP_DIR = 5,
    DEST_RELATIVE = 6,
};
extern const char* const DestinationTokens[DEST_RELATIVE];

// Parses "disk,fileName,size,packing,destination". The first field ends at the first
// comma; the others are separated by runs of commas and blanks. 1 when all five fields
// are present, else 0 (the fields found so far are filled in).
int ParseFileEntry(const char* value, FileEntry* entry);

// The packing code of a packing field: first letter N, A, B (either case), else other.
uint16_t PackingCode(const char* field);

// The payload member that holds a file: a packed file's last character becomes "_".
void MemberName(const char* fileName, uint16_t packing, char* out, size_t size);

// Index of the destination token that text names (case ignored), or DEST_RELATIVE.
int DestinationToken(const char* text);

// A relative destination: the directory plus text without its first character, with a
// trailing backslash removed (".\HELP" under D:\QUORREAD is D:\QUORREAD\HELP). 1, or 0
// when the result does not fit.
int RelativeDestination(const char* directory, const char* text, char* out, size_t size);

// "language,installedName,entryText": each part must be non-empty; the entry text ends at
// the first blank. 1 or 0.
struct LanguageEntry {
    char language[SCRIPT_LANGUAGE_VALUE_SIZE];
    char installedName[SCRIPT_LANGUAGE_VALUE_SIZE];
    char entryText[SCRIPT_LANGUAGE_VALUE_SIZE];
};
int ParseLanguageEntry(const char* value, LanguageEntry* entry);

// Reads one value: copies at most size - 1 characters into buffer and returns their
// number; a missing section or key reads as "".
typedef int (*ScriptReadFn)(void* context, const char* section, const char* key, char* buffer,
                            int size);
struct ScriptReader {
    ScriptReadFn read;
    void* context;
};

// Called for each value of an enumeration; returns 1 to go on, 0 to stop it.
typedef int (*ScriptValueFn)(void* context, const char* key, const char* value);

// A numbered family: prefix followed by 1, 2, 3 ... ("" for the plain numbered entries,
// "DelFiles-", "INI-", "MUL-"), up to the first missing or empty value. 1 when it ran to
// its end, 0 when fn stopped it.
int ForEachNumberedValue(const ScriptReader* reader, const char* section, const char* prefix,
                         ScriptValueFn fn, void* context);

// The language entries Language-n-m: groups n = 1, 2 ... up to the first whose m = 1 is
// missing or empty; within a group m = 1, 2 ... up to the first missing or empty one.
int ForEachLanguageValue(const ScriptReader* reader, const char* section, ScriptValueFn fn,
                         void* context);

// Receives the installed name and the entry text of a language entry; 1 or 0.
typedef int (*LanguageFileTarget)(void* context, const char* installedName, const char* entryText);

// Hands every language entry of the section whose value begins with language (compared
// case-sensitively over the length of language) to target. 1 when the enumeration ran to
// its end, 0 at the first entry that failed to parse or install.
int InstallLanguageFilesFrom(const ScriptReader* reader, int sectionId, const char* language,
                             LanguageFileTarget target, void* context);

// Every payload member a script names, for the tools that build payloads: the numbered
// entries, the Regedit entry and the language entries of every language, in every
// component section.
struct ScriptMember {
    int section;        // section id
    const char* key;    // "3", "Regedit", "Language-1-2"
    const char* value;  // the raw value
    int valid;          // 0: the value did not parse; entry and member are empty
    FileEntry entry;
    const char* installedName;  // language entries only, else NULL
    char member[SCRIPT_LANGUAGE_VALUE_SIZE];
};
typedef int (*ScriptMemberFn)(void* context, const ScriptMember* member);
int ForEachScriptMember(const ScriptReader* reader, ScriptMemberFn fn, void* context);

#ifdef _WIN32
// setup's side: values come from GetPrivateProfileString on the file at path, which must
// stay valid while the reader is used.
ScriptReader ProfileScriptReader(const char* path);

// The script beside the running setup: SetupDirectory, a backslash when needed, and
// setup's own string 1. out holds 260 characters.
void GetScriptPath(char* out);

int InstallLanguageFiles(const char* scriptPath, int sectionId, const char* language,
                         LanguageFileTarget target, void* context);
#endif
