// State and procedures shared by the decompressor's dialogs. The whole program is one
// modal main dialog; a modal progress dialog runs the extraction and the engine's error
// callback may bring up the File Not Found dialog on top of either.
#pragma once

#include <cstdint>
#include <windows.h>

struct DecompressorState {
    HINSTANCE instance;
    HWND mainDialog;
    HWND progressDialog;     // null unless the progress dialog is showing
    char archiveName[512];   // archive named at the last Open archive: the one listed
    char browseName[512];    // where the Open dialog starts
    char destination[256];   // read when a run starts
    int restoreDirectories;  // state of the check box when Decompress was pressed
    int16_t keepGoing;       // cleared by Abort, read by the yield callback
    int done;                // the run has finished; Abort now reads Exit
    uint32_t startTime;      // timeGetTime at the start of a run
};

extern DecompressorState g_app;

INT_PTR CALLBACK MAINDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PROGRESSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NOTFOUNDDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Opens g_app.archiveName with the program's three engine callbacks.
void OpenArchiveWithCallbacks();
