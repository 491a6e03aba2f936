// The replace question (template 8 of the language library): an existing file in a shared
// directory is newer than the one about to be installed; the user replaces or keeps it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/shell/setup_state.h"

enum {
    REPLACE_FILE = 6,
    KEEP_FILE = 7
};

// Times are seconds since 1970 as DosTimeToSeconds counts them, so both dates show alike.
// A dialog that cannot be shown counts as replace.
int AskReplaceFile(SetupRecord* record, const char* path, int32_t newSize, uint32_t newTime,
                   int32_t oldSize, uint32_t oldTime);

// "Wed Jan 02 02:03:55 1980\n": the time in local time under the rule of dos_time.h.
// out holds at least 26 characters.
void FormatDateText(uint32_t time, char* out, size_t size);

// Translates the day and month abbreviations of a date text in place through the
// language library's optional strings 345/353 and 319/332.
void LocalizeDateText(char* text);

INT_PTR CALLBACK DLGCONFLICT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
