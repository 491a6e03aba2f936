// The two dialogs of the language library that open the installer role: the agreement
// (template 9) and the options step (template 1), which detects the type manager and
// fixes the choices in the SetupRecord.
#pragma once

#include <windows.h>

#include <cstddef>

// Ends with 1 (Accept) or 0 (Decline, or the agreement text is missing).
INT_PTR CALLBACK DLGLICENSE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs with the SetupRecord as creation parameter and ends itself with 1 while it is being
// initialised: the user never sees it.
INT_PTR CALLBACK GETPARMS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The agreement resource's bytes as text: the last byte becomes the terminator, and the
// text also ends at its first NUL and at the first "<<".
void CutAgreementText(char* text, size_t size);

// The source directory the options step records: the directory of a loaded module
// "setupkel", else the current directory; without its trailing backslash unless that
// follows a colon ("C:\" stays).
void OptionsSourceDirectory(char* path, int size);
