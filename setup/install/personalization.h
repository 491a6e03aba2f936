// The personalization: before anything is installed, the user's name and organisation
// (template 5 of the language library); while the program file is installed, both stamped
// into its marker fields (marker_stamp.h) so that the program shows them.
#pragma once

#include <windows.h>

#include "port/file_port.h"
#include "setup/shell/setup_state.h"

// Runs the dialog on record, modal, owned by the main window; 1 when confirmed, 0 when
// cancelled or when the dialog could not be made.
int AskPersonalization(PersonalizationFields* record);

INT_PTR CALLBACK DLGPERINSTALL(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the name and organisation from the dialog into record; an empty name is refused
// (message 140, focus back on the name) with 0. An empty organisation is kept as a blank.
int CheckPersonalization(HWND dialog, PersonalizationFields* record);

// Stamps the file fileName in the directory that the destination text names, reporting
// progress in the progress dialog's status line. A file that cannot be opened, or holds no
// marker, stays as it is; the result is the number of fields written, -1 when a read or a
// write failed.
int StampPersonalization(const char* destination, const char* fileName,
                         const PersonalizationFields* record);

// The same on a file already open for reading and writing; the installation stamps the
// program's new file this way before it gets its real name (OutputFinisher in
// copy_engine.h, the record as context). The finisher fails only when a read or a write
// failed.
int StampPersonalizationFile(PortHandle file, const PersonalizationFields* record);
int StampPersonalizationFinisher(PortHandle file, void* record);
