// The language dialog of the first start: it runs before any language library exists, so
// the dialog (setup's own resource 101) and its texts in eleven languages live in setup.
#pragma once

#include <windows.h>

#include "setup/core/resources/language_table.h"

// Runs the dialog without owner, with the languages the extracted script (a path) offers.
// 1 on OK (or when the script offers one language only), 0 on Cancel or when the dialog
// could not run. LanguageNumber holds the choice.
int ChooseLanguage(HINSTANCE instance, const char* script);

INT_PTR CALLBACK DLGLANGUAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The language WIN.INI [intl] sLanguage selects; 1 when it names none.
int DefaultLanguageNumber();

// Fills the dialog's list with the languages the extracted script offers and selects
// LanguageNumber's entry; returns the number of entries.
int FillLanguageList(HWND dialog, const char* script);

// The language number of a display name ("Français" gives 2); 1 when it is none.
int LanguageNumberFromName(const char* name);

// Retitles the dialog, its prompt and its buttons in LanguageNumber's language.
void ApplyDialogLanguage(HWND dialog);
