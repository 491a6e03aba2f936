// The destination dialog (template 3 of the language library): the product, the space
// the selected components need, the space free on the destination drive, and the
// directory to install into. On Installer it checks and creates the directory, warns when
// the space looks short, and stores it as DestinationDirectory.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/plan/destination_rules.h"

struct SetupRecord;

// Runs the dialog, modal, owned by the record's main window; 1 when a destination was
// stored, 0 when the user cancelled or the dialog could not be made.
int AskDestination(SetupRecord* record);

// Removes the directories of path beyond its first `kept` characters, deepest first: those
// this run made. Only an empty directory goes.
void RemoveMadeDirectories(const char* path, size_t kept);

INT_PTR CALLBACK DLGVTINSTALL(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// SectionKilobytes from the install script beside setup, for the chosen language.
void ComputeSectionSizes();
// The kilobytes the components of ComponentSelection need.
int32_t RequiredKilobytes();

// DefAppDiskDrive of the script, or "C:" when it has none (and size allows).
void DefaultDestinationDrive(char* buffer, int size);
// DefAppDir of the script, or language string 134, or "".
void DefaultDestinationDirectory(char* buffer, int size);
// The two together as the edit first shows them.
void DefaultDestinationText(char* buffer, int size);

// Completes a path whose directory part does not start at the root with the drive (the
// current one when none is given) and that drive's current directory. path holds 260.
void MakeAbsolutePath(char* path);

// Free space of a drive letter in kilobytes; 0 when the drive cannot be queried.
int DriveFreeKilobytes(char letter, int64_t* kilobytes);
