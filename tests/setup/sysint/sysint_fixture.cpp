/*
 * Helpers for the system-integration tests, shared by the conversation tests and the Wine service
 * tests. They locate the test program's directory, load the language library named by OQINLIB into
 * Globals once per process, make a hidden main window and count the client windows left under it.
 * The two item helpers build an action with the planning functions from the current Globals, set
 * its pass, and hand it to the operation under test.
 */
#include "tests/setup/sysint/sysint_fixture.h"

#include "setup/core/formats/path_text.h"
#include "setup/core/formats/progman_commands.h"
#include "setup/core/resources/resource.h"
#include "setup/shell/messages.h"
#include "setup/sysint/progman_dde.h"
#include "setup/sysint/registration.h"

#include <cstdlib>

std::string ProgramDirectory()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    // The +1 keeps the backslash; with no backslash at all, npos + 1 is 0 and the result is empty.
    return s.substr(0, s.find_last_of('\\') + 1);
}

bool LoadTestLanguageLibrary()
{
    // SetupInstance is set on every call; the library is loaded once and then kept for the rest of
    // the process.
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

// EnumChildWindows reaches every descendant, not only direct children, so the count covers nested
// windows too.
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
    bool readable;
    PlanAction action = PlanProgmanItem(
        which, Globals.DestinationDirectory, Globals.WindowsDirectory, Globals.ProgramGroupName,
        [](unsigned number, std::string* text) {
            char buffer[PROGMAN_PATH_SIZE] = "";
            bool loaded = LoadLibraryString(number, buffer, sizeof buffer) > 0;
            *text = buffer;
            return loaded;
        },
        &readable);
    // The pass is set on the planned action before it is carried out.
    action.pass = pass;
    ProgmanAddPlannedItem(mainWindow, action);
}

void AssociateOwnDocument(int pass)
{
    PlanAction action =
        PlanAssociationAction(Globals.DestinationDirectory, Globals.WindowsDirectory);
    action.pass = pass;
    WriteAssociation(action);
}
