// Message boxes, multi-line messages, dialog templates and window helpers. Texts are
// strings of the language library by number (langlib/strings.h).
#pragma once

#include <windows.h>

#include "langlib/strings.h"

int LoadMessageLines(UINT number, char* buffer, int size);
void ShowMessage(UINT number);
void ShowFormattedMessage(UINT number, const char* argument);
int ShowLibraryMessage(HWND owner, HMODULE module, const char* text, UINT style);
void CenterWindow(HWND window, BOOL repaint);
HGLOBAL LoadDialogTemplate(HMODULE module, UINT number);
int RefreshAllWindows();

// Loads string `number` of the language library; "" when it is missing. Returns the length.
int LoadLibraryString(UINT number, char* buffer, int size);
