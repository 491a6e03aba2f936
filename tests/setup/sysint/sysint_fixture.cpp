#include "tests/setup/sysint/sysint_fixture.h"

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
