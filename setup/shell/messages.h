// Message boxes, multi-line messages, dialog templates and window helpers. Texts are
// strings of the language library by number; the module arguments are kept for the
// callers' sake but the language library is always the source, as it always was.
#pragma once

#include <windows.h>

#include "langlib/strings.h"

int LoadMessageLines(HMODULE module, UINT number, char* buffer, int size);
void ShowMessage(UINT number);
void ShowFormattedMessage(HMODULE module, UINT number, const char* argument);
int ShowLibraryMessage(HWND owner, HMODULE module, const char* text, UINT style);
void CenterWindow(HWND window, BOOL repaint);
HGLOBAL LoadDialogTemplate(HMODULE module, UINT number);
int RefreshAllWindows();

// Loads string `number` of the language library; "" when it is missing. Returns the length.
int LoadLibraryString(UINT number, char* buffer, int size);
