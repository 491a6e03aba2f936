// The texts of a section's deletion and INI entries, taken apart without touching any file:
// "TOKEN\pattern" for a deletion, "FILE,section,key[,value]" for an INI entry, and the
// "!TOKEN" placeholders inside an INI value. No Windows here: the host tests use it.
#pragma once

#include <cstddef>

#include "port/wildcard.h"

constexpr int SECTION_VALUE_SIZE = 256;  // an expanded INI value: 255 characters

// "TOKEN\pattern ...": the destination text before the first backslash and the pattern
// after it, up to the first blank. 0 when there is no backslash, no destination text or no
// pattern, or when the pattern would reach outside its directory (a drive, or a ".."
// component). Both outputs hold SECTION_VALUE_SIZE characters.
int SplitDeletePattern(const char* value, char* destination, char* pattern);

// Whether a found file name is one that a deletion pattern's last component names: "*" any
// run of characters (dots too), "?" one character, ASCII case ignored, "*.*" every name.
// The directory search also matches generated short aliases ("QUOR~AM2.TMP" for
// "quorview.tmpl"), so each long name it finds is checked again with this.
inline int NameMatchesPattern(const char* name, const char* pattern)
{
    return WildcardMatch(pattern, name, WILDCARD_ASCII_CASE | WILDCARD_STAR_DOT_STAR_ALL);
}

struct IniEntryText {
    char fileName[SECTION_VALUE_SIZE];
    char section[SECTION_VALUE_SIZE];
    char key[SECTION_VALUE_SIZE];
    char value[SECTION_VALUE_SIZE];  // everything after the third comma, commas included
};

// "FILE,section,key[,value]": 0 when the file name, section or key is empty, or when the
// file name is not a plain name (the file is always taken in the Windows directory).
int SplitIniEntry(const char* text, IniEntryText* entry);

// Replaces "!" followed by one of the destination tokens (case-sensitive, table order) by
// the token's directory with a backslash appended unless it ends in one; an unmatched "!"
// stays; the character right behind a placeholder is copied as it is, so "!A!B" expands A
// only. directories[i] belongs to DestinationTokens[i]. The result holds at most 255
// characters and replaces value (SECTION_VALUE_SIZE). Returns the number of "!" followed
// by a letter that starts no token: such a text is written as it is, which the plan reports.
int ExpandPlaceholdersWith(char* value, const char* const directories[6]);

// ASCII case changes, as the deletion rules use them.
void UpperCaseAscii(char* text);
void LowerCaseAscii(char* text);
