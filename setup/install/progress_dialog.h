// The modeless progress dialog of an installation run (template 7 of the language
// library): the section's title, the step under way, a percentage bar and Cancel. It also
// owns setup's message pump during file operations, through which Cancel is noticed.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/shell/status_line.h"

// Creates and shows the dialog (owner: the main window) and stores it in ProgressDialog.
// Returns the procedure to hand back to CloseProgressDialog; ProgressDialog stays 0 when
// the dialog could not be made.
DLGPROC OpenProgressDialog();
// Destroys the dialog and releases its template; returns result unchanged.
int CloseProgressDialog(DLGPROC procedure, int result);

// Percentage of done in total (0 for a total of 0, at most 100), drawn into the bar.
// Without a progress dialog nothing is drawn.
void UpdateProgress(int32_t done, int32_t total);
void DrawProgressBar(HWND dialog, int32_t percentage);

// Handles the messages waiting in setup's queue until Cancel has been pressed; returns
// CancelRequested.
int PumpAndCheckCancel();

INT_PTR CALLBACK SHOWSTATUS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The arithmetic of the bar, for the drawing and its tests.
int32_t ProgressPercentage(int32_t done, int32_t total);
// Right end of the filled part in a bar from left to right, for BytesDone and GroupTotal.
int ProgressFillEdge(int32_t done, int32_t total, int left, int right);
