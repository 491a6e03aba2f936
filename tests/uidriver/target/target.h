// Control ids of the UI driver's test target.
#pragma once
#define IDD_TARGET 100
#define IDC_NAME 101
#define IDC_NOTES 102
#define IDC_LIST 103
#define IDC_COMBO 104
#define IDC_REMEMBER 105
#define IDC_ASK 106
#define IDC_LOCKED 107
