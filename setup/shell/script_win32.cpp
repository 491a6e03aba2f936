// setup's side of the install script: values come from GetPrivateProfileString, and the
// script lies beside the running setup.
#include "setup/core/formats/script.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "setup/core/formats/path_text.h"
#include "setup/core/resources/resource.h"
#include "setup/shell/setup_state.h"

// Adapts GetPrivateProfileStringA to the ScriptReader callback: context is the script's path, a
// missing key yields an empty string, and the result is the number of characters copied.
static int ReadProfile(void* context, const char* section, const char* key, char* buffer, int size)
{
    return (int)GetPrivateProfileStringA(section, key, "", buffer, (DWORD)size,
                                         (const char*)context);
}

ScriptReader ProfileScriptReader(const char* path)
{
    // The reader keeps the path pointer itself, not a copy, so path must outlive every use of r.
    ScriptReader r = {ReadProfile, (void*)path};
    return r;
}

void GetScriptPath(char* out)
{
    char name[64];
    // A missing or empty IDS_SCRIPT_NAME string falls back to SCRIPT_FILE_NAME; out must hold 260
    // characters.
    if (LoadStringA(Globals.SetupInstance, IDS_SCRIPT_NAME, name, sizeof name) <= 0)
        strcpy(name, SCRIPT_FILE_NAME);
    JoinPath(out, 260, Globals.SetupDirectory, name, JOIN_CUT);
}

int InstallLanguageFiles(const char* scriptPath, int sectionId, const char* language,
                         LanguageFileTarget target, void* context)
{
    ScriptReader reader = ProfileScriptReader(scriptPath);
    return InstallLanguageFilesFrom(&reader, sectionId, language, target, context);
}
