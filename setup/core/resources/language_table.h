// The language numbering shared by every part of setup (LanguageNumber 1 to 11), the
// names the install script uses for the languages, the ones the language dialog offers,
// the Windows language identifiers and the three-letter codes handed to the type manager.
// No Windows here: the host-side tests use it as it is.
#pragma once

#include "setup/core/formats/script.h"

constexpr int LANGUAGE_LAST = 11;  // the table runs from 0 (no language) to 11

// The name the install script gives language n in its Language-n-m values ("English").
extern const char* const LanguageNames[LANGUAGE_LAST + 1];

// The script name of the language whose files are installed and counted for number n; a
// number outside 1 to 11 counts as 1 (English), the same for the space shown and the files.
const char* InstalledLanguageName(int number);

// 1 when the language dialog offers language n (1 to 5, 10 and 11).
int LanguageOffered(int number);

// The language number of a Windows language identifier ([intl] sLanguage, case
// ignored); 1 (English) for any other value and for any length but 3.
int LanguageNumberFromWindowsId(const char* id);

// The number whose table name equals name (case ignored), or 0.
int LanguageNumberFromScriptName(const char* name);

// setup's strings IDS_LANGUAGE_NAME_FIRST (82) to 88 hold the offered languages' display names in
// this order (Deutsch, Nederlands, English, Español, Français, Italiano, Svenska); these are the
// numbers they stand for.
constexpr int LANGUAGE_DISPLAY_COUNT = 7;
extern const int LanguageDisplayOrder[LANGUAGE_DISPLAY_COUNT];
// setup's string number of the display name of language n, or 0 when it has none.
int LanguageDisplayString(int number);

// The display names of the dialog's entries, in LanguageDisplayOrder's order, in the
// Windows character set ("Fran\xE7ais").
extern const char* const LanguageDisplayNames[LANGUAGE_DISPLAY_COUNT];

// The language a person names: a number from 1 to 11, a table name ("French") or a
// display name ("Fran\xE7ais"), case ignored (the accented letters too); 0 for none.
int LanguageNumberFromText(const char* text);

// The three-letter code of language n. A number without a code row gets the code of
// the table's second row ("NLD"), as it always has.
const char* LanguageCodeFor(int number);

// The languages the script's [InstallPgm] Language-1-1 to Language-1-32 name and the
// dialog offers, in the order of the keys, up to the first missing or empty value.
// Fills numbers (room for max) and returns how many were found.
int ScriptOfferedLanguages(const ScriptReader* reader, int* numbers, int max);

// The language SETUP.EXE /u= speaks, among the count languages the script offers: the one
// the installation used (recorded, 0 when the record does not say), else the one the
// language dialog would preselect (usual), else the first offered; the one offered when
// there is only one; 1 (English) when the script offers none.
int UninstallLanguageNumber(int recorded, int usual, const int* offered, int count);
