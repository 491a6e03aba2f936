// The Program Manager items that setup adds and the DDE command strings that add them.
// Building the strings needs no Windows, so the exact conversation can be checked anywhere.
#pragma once

#include <cstddef>

enum {
    PROGMAN_PROGRAM_ITEM = 0,
    PROGMAN_README_ITEM = 1
};

constexpr size_t PROGMAN_PATH_SIZE = 260;
constexpr size_t PROGMAN_TITLE_SIZE = 160;
constexpr size_t PROGMAN_GROUP_SIZE = 64;
constexpr size_t PROGMAN_COMMAND_SIZE = 1024;
constexpr int PROGMAN_COMMAND_COUNT = 5;

extern const char PROGMAN_DEFAULT_GROUP[];  // "Orvex Quorvin 2.0"

struct ProgmanItem {
    int which;  // PROGMAN_PROGRAM_ITEM or PROGMAN_README_ITEM
    char title[PROGMAN_TITLE_SIZE];
    char commandLine[PROGMAN_PATH_SIZE];
    char iconFile[PROGMAN_PATH_SIZE];  // the readme item's Notepad path
    char group[PROGMAN_GROUP_SIZE];
};

// Fills the item. The program item's command line is the destination directory and the
// item file (the viewer's program); the readme item's is the Notepad of the Windows
// directory, a blank and the readme (a path relative to the destination). An empty group
// means the fixed one. Every piece is cut to its buffer.
void ProgmanDescribeItem(int which, const char* destination, const char* windowsDirectory,
                         const char* itemFile, const char* title, const char* readme,
                         const char* group, ProgmanItem* item);

// Command `index` (0 to PROGMAN_COMMAND_COUNT - 1) of the conversation that adds the item:
// CreateGroup, ShowGroup, ReplaceItem, AddItem, ExitProgman. A parameter that holds a
// character of the command syntax (comma, parenthesis, bracket) or begins or ends with a
// blank goes in double quotes, so no name can end a command early or add commands of its
// own; so does a program path that holds a blank. Returns 0 when a parameter holds a
// double quote, which the syntax cannot carry.
int ProgmanFormatCommand(const ProgmanItem* item, int index, char* out, size_t size);
