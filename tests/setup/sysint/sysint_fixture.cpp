#include "tests/setup/sysint/sysint_fixture.h"

#include "setup/core/path_text.h"
#include "setup/core/progman_commands.h"
#include "setup/core/resource.h"
#include "setup/shell/messages.h"
#include "setup/sysint/progman_dde.h"
#include "setup/sysint/registration.h"

#include <cstdlib>

std::string ProgramDirectory()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\') + 1);
}

bool LoadTestLanguageLibrary()
{
    Globals.SetupInstance = GetModuleHandleA(nullptr);
    if (Globals.LanguageLibrary)
        return true;
    const char* path = getenv("OQINLIB");
    if (!path)
        return false;
    Globals.LanguageLibrary = LoadLibraryA(path);
    return Globals.LanguageLibrary != nullptr;
}

HWND CreateMainWindow()
{
    return CreateWindowA("STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

static BOOL CALLBACK Count(HWND, LPARAM counter)
{
    ++*(int*)counter;
    return TRUE;
}

int CountChildren(HWND window)
{
    int n = 0;
    EnumChildWindows(window, Count, (LPARAM)&n);
    return n;
}

void AddOwnProgmanItem(HWND mainWindow, int which, int pass)
{
    char itemFile[PROGMAN_PATH_SIZE] = "";
    char title[PROGMAN_TITLE_SIZE] = "";
    char readme[PROGMAN_PATH_SIZE] = "";
    LoadStringA(Globals.SetupInstance, IDS_VIEWER_EXE, itemFile, sizeof itemFile);
    LoadLibraryString(which == PROGMAN_README_ITEM ? IDS_ITEM_README : IDS_ITEM_PROGRAM, title,
                      sizeof title);
    if (which == PROGMAN_README_ITEM)
        LoadLibraryString(IDS_README_PATH, readme, sizeof readme);
    ProgmanItem item;
    ProgmanDescribeItem(which, Globals.DestinationDirectory, Globals.WindowsDirectory, itemFile,
                        title, readme, Globals.ProgramGroupName, &item);
    PlanAction action;
    action.pass = pass;
    action.title = item.title;
    action.group = item.group;
    for (int i = 0; i < PROGMAN_COMMAND_COUNT; i++) {
        char command[PROGMAN_COMMAND_SIZE];
        if (!ProgmanFormatCommand(&item, i, command, sizeof command)) {
            action.commands.clear();
            break;
        }
        action.commands.push_back(command);
    }
    ProgmanAddPlannedItem(mainWindow, action);
}

void AssociateOwnDocument(int pass)
{
    char program[260] = "", argument[260] = "", section[64] = "", key[64] = "";
    LoadStringA(Globals.SetupInstance, IDS_VIEWER_EXE, program, sizeof program);
    LoadStringA(Globals.SetupInstance, IDS_ASSOC_ARGUMENT, argument, sizeof argument);
    LoadStringA(Globals.SetupInstance, IDS_ASSOC_SECTION, section, sizeof section);
    LoadStringA(Globals.SetupInstance, IDS_ASSOC_KEY, key, sizeof key);
    char value[260];
    AssociationValue(Globals.DestinationDirectory, program, argument, value, sizeof value);
    PlanAction action;
    action.pass = pass;
    action.iniSection = section;
    action.key = key;
    action.value = value;
    WriteAssociation(action);
}
