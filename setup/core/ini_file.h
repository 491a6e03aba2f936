// A small reader of INI files for the host side, with the matching rules of the Windows
// profile functions that setup itself uses: section and key names compared without regard
// to case, blanks and tabs around names and values dropped, one pair of enclosing quotes
// removed, the first of duplicate keys wins, lines starting with ";" are comments.
#pragma once

#include "setup/core/script.h"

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

// A ScriptReader over an IniFile that outlives it.
ScriptReader IniFileReader(const IniFile* ini);
