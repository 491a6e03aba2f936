// The reader of INI files of setup's portable side (the planner, setuppack, the answer
// file), with the rules of the Windows profile functions that setup itself uses:
// - lines end at CR or LF; a line whose first character after blanks is ";" is a comment
//   (a ";" later in a line belongs to the value);
// - "[NAME]" opens a section; a "[" line without "]" and a line without "=" are skipped;
// - section and key names are compared without regard to ASCII case, blanks and tabs
//   around names and values are dropped, and one pair of double quotes enclosing a whole
//   value is removed;
// - the first line of a key wins, in the first section of that name that has it (a
//   section named twice reads as one);
// - a value is cut to the reader's buffer (size - 1 characters), as the profile functions
//   cut it.
#pragma once

#include "setup/core/formats/script.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct IniFile {
    char* text;  // the whole file, NUL-terminated; NULL when it could not be read
    size_t length;
};

// Loads the file at a Windows path through the file port. 1, or 0 when it cannot be read
// (the file then reads as empty everywhere, as a missing profile does).
int IniFileLoad(IniFile* ini, const char* path);
// Takes the text itself (for tests and for scripts built in memory).
int IniFileFromText(IniFile* ini, const char* text, size_t length);
void IniFileFree(IniFile* ini);

// Copies at most size - 1 characters of the value into buffer; returns their number, 0
// (and "") when the section or key is missing.
int IniFileGet(const IniFile* ini, const char* section, const char* key, char* buffer, int size);

// The section headers' names in the order of the text, each spelling once: the profile
// functions take "[Fonts]" and "[FONTS]" for one section, the INI text editor for two.
std::vector<std::string> IniFileSections(const IniFile* ini);
// A section's keys and values in the order of the text, the first of duplicate keys, as
// GetPrivateProfileString lists a section's keys and then reads each.
std::vector<std::pair<std::string, std::string>> IniFileEntries(const IniFile* ini,
                                                                const char* section);

// Every line of a section (of each section of that name) in the order of the text, for a
// reader that checks lines the profile functions would skip: key lines, duplicates too,
// and (keyLine false, key holding the trimmed line) the lines that are neither key lines
// nor comments. quoted says that the value was enclosed in double quotes (taken off).
struct IniFileLine {
    std::string key, value;
    bool keyLine;
    bool quoted = false;
};
std::vector<IniFileLine> IniFileSectionLines(const IniFile* ini, const char* section);

// A ScriptReader over an IniFile that outlives it.
ScriptReader IniFileReader(const IniFile* ini);
