// The section installer: the entries of a section of the install script, each carried out
// as the plan lists it, and the section's title and progress around them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/section_text.h"
#include "setup/shell/unattended.h"  // LogContext

// A section's frame: its title in the status line and its GroupTotalBytes as the progress
// dialog's whole, then the bar full at its end.
void BeginSection(int sectionId, int pass, int32_t groupTotal);
void EndSection();

// The entries, value: the script's text of the entry; each is logged in log's section.
// A deletion (1: a failure does not stop the section).
int DeleteEntry(const char* value, const LogContext& log);
// A numbered file, stamped with the personalization when personalized; 0 after a failure.
int InstallSectionFile(const char* value, int personalized, const LogContext& log);
// The Regedit entry's file, patched with its directory; 0 after a failure (the directory
// refused is logged as the merge's failure).
int InstallRegistrationFile(const char* value, const LogContext& log);
// The Regedit entry's merge; 0 when the registration editor did not start.
int MergeRegistrationFile(const char* value, const LogContext& log);
// An INI- setting or (adds) a MUL- line; 0 when it was not written.
int InstallIniEntry(const char* value, int adds, const LogContext& log);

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
