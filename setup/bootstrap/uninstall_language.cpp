// The language library for SETUP.EXE /u=, out of the installer's own payload; see
// bootstrap.h.
#include "setup/bootstrap/bootstrap.h"
#include "setup/bootstrap/language_choice.h"
#include "setup/core/ini_file.h"
#include "setup/core/payload.h"
#include "setup/core/resource.h"
#include "setup/core/script.h"
#include "setup/shell/setup_state.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct LibraryTarget {
    PayloadReader* payload;
    const char* folder;
    const char* source;
    int written;
};

// Only the library, and only an entry that goes beside setup (the temporary directory or
// the destination): no language file of the script reaches the Windows directories here.
int ExtractLibraryOnly(void* context, const char* installedName, const char* entryText)
{
    LibraryTarget* t = (LibraryTarget*)context;
    FileEntry entry;
    if (lstrcmpiA(installedName, LANGUAGE_LIBRARY_NAME) != 0 || !ParseFileEntry(entryText, &entry))
        return 1;
    const int token = DestinationToken(entry.destination);
    if (token != DEST_TEMP_DIR && token != DEST_CHOSEN)
        return 1;
    t->written |= ExtractForBootstrap(t->payload, installedName, t->folder, entryText, t->source);
    return 1;
}

// The script member's text out of the open payload; false when there is none.
bool ReadScript(PayloadReader* payload, const char* path, std::string* text)
{
    const uint32_t size = PayloadGetSize(payload, path);
    const int member = size == 0xFFFFFFFF ? -1 : PayloadOpenMember(payload, path);
    if (member < 0)
        return false;
    text->resize(size);
    uint32_t done = 0;
    while (done < size) {
        uint16_t piece = size - done < 0x8000 ? (uint16_t)(size - done) : 0x8000, got = 0;
        if (PayloadRead(payload, &(*text)[done], piece, &got) != piece)
            break;
        done += piece;
    }
    PayloadCloseMember(payload, member);
    return done == size;
}

}  // namespace

bool ReadPayloadScript(PayloadReader* payload, const std::string& source, std::string* text)
{
    char name[64];
    return LoadStringA(Globals.SetupInstance, IDS_SCRIPT_NAME, name, sizeof name) > 0 &&
           ReadScript(payload, (source + name).c_str(), text);
}

int ExtractUninstallLanguage(int recorded, const char* folder, char* path)
{
    char ownFile[260];
    PayloadReader payload;  // closed again when it goes
    const DWORD n = GetModuleFileNameA(Globals.SetupInstance, ownFile, sizeof ownFile);
    if (n == 0 || n >= sizeof ownFile || !PayloadOpen(&payload, ownFile))
        return 0;
    char* slash = strrchr(ownFile, '\\');
    std::string source(ownFile, slash ? (size_t)(slash - ownFile + 1) : 0), script;
    int placed = 0;
    if (ReadPayloadScript(&payload, source, &script)) {
        IniFile ini;
        IniFileFromText(&ini, script.data(), script.size());
        ScriptReader reader = IniFileReader(&ini);
        int offered[32];
        const int count = ScriptOfferedLanguages(&reader, offered, 32);
        const int language =
            UninstallLanguageNumber(recorded, DefaultLanguageNumber(), offered, count);
        LibraryTarget target = {&payload, folder, source.c_str(), 0};
        InstallLanguageFilesFrom(&reader, SECTION_INSTALLPGM, LanguageNames[language],
                                 ExtractLibraryOnly, &target);
        IniFileFree(&ini);
        placed =
            target.written && snprintf(path, 260, "%s\\%s", folder, LANGUAGE_LIBRARY_NAME) < 260;
    }
    return placed;
}
