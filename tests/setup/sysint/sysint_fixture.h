// What the Windows tests of the system integration share: the installer state that the
// operations read, a hidden main window, and the language library named by OQINLIB.
#pragma once

#include "setup/shell/setup_state.h"

#include <windows.h>

#include <string>

// Directory of the running test program, with a trailing backslash.
std::string ProgramDirectory();

// Sets SetupInstance and loads the language library; false when OQINLIB is not set.
bool LoadTestLanguageLibrary();

// A hidden window of this program's instance, standing in for the installer's main window.
HWND CreateMainWindow();

// The number of child windows of a window (client windows left over).
int CountChildren(HWND window);

// Setup's own Program Manager item (PROGMAN_PROGRAM_ITEM or PROGMAN_README_ITEM) and its
// document association, described from setup's strings and the language library as the
// plan describes them, then carried out by the operations under test in the pass.
void AddOwnProgmanItem(HWND mainWindow, int which, int pass);
void AssociateOwnDocument(int pass);
