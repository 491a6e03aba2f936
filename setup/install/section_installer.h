// The section installer: the installation of one section of the install script in one
// pass.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/section_text.h"

// Pass 0: the section's deletions, registration file, numbered files, INI settings and
// repeatable INI lines; pass 1: its language entries. 0 when the registration file, its
// directory or a numbered file failed (after its message), else 1.
int InstallSection(int sectionId, int pass);

// The section's progress title (language string), as the progress dialog shows it.
UINT SectionTitleString(int sectionId);

// A deletion value made a full, upper-case path pattern (out: 260 characters); 0 when it
// does not parse or its directory cannot be made (message 213).
int ResolveDeletePattern(const char* value, char* out);
// Deletes the normal files matching pattern (read-only ones too, hidden and system files
// not), each shown in the status line; 0 when none matched.
int DeleteMatchingFiles(const char* pattern);

struct IniEntry {
    char path[260];  // the INI file in the Windows directory, as OpenFile reports it
    char section[SECTION_VALUE_SIZE];
    char key[SECTION_VALUE_SIZE];
    char value[SECTION_VALUE_SIZE];
};
// Parses an INI- or MUL- value, creating the INI file empty when it is missing; 0 when the
// value does not parse or the file cannot be made.
int ParseIniEntry(const char* value, IniEntry* entry);
// One setting; an empty value deletes the key.
int WriteIniEntry(const char* path, const char* section, const char* key, const char* value);
// The "!TOKEN" placeholders of an INI value (SECTION_VALUE_SIZE), replaced in place.
void ExpandDirectoryPlaceholders(char* value);
