// Template and control numbers of the decompressor's dialogs. Shared by the resource
// script and the code; the UI driver tests find controls by these numbers too.
#pragma once

#define IDD_MAIN 100
#define IDD_PROGRESS 101
#define IDD_NOTFOUND 102

// Main dialog.
#define IDC_MEMBER_LIST 101
#define IDC_OPEN_ARCHIVE 102
#define IDC_EXIT 103
#define IDC_DECOMPRESS 104
#define IDC_RESTORE_DIRS 105
#define IDC_ARCHIVE_NAME 106
#define IDC_DESTINATION 107
#define IDC_BROWSE 108

// Progress dialog. Command 102 is posted by the dialog to itself; no control carries it.
#define IDC_STATUS_NAME 109
#define IDC_SECONDS 110
#define IDC_RATE 111
#define IDC_STATUS_PREFIX 112
#define IDM_RUN 102

// File Not Found dialog.
#define IDC_MISSING_PATH 106
#define IDC_NEW_PATH 113
