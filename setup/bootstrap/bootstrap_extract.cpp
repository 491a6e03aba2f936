// The bootstrap's extraction of a language file: the copy engine's ExtractMember in its
// quiet mode (no dialogs, progress or cancel; the member's attributes applied as stored).
#include "setup/bootstrap/bootstrap.h"

#include "setup/core/plan/install_rules.h"
#include "setup/core/formats/path_text.h"
#include "setup/core/formats/script.h"
#include "setup/core/formats/section_text.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/setup_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The destination of the last extraction that returned 1; it stays empty until one succeeds and
// keeps its old value when a later one fails. StartProgramCopy writes it to the locator file as
// entry "2".
static char LastExtracted[260];

// Quiet: no progress, Cancel, questions or boxes, and the stored attributes as they are.
static CopyEngineContext BootstrapCopy = {true, PORT_NO_HANDLE, 0, 0, nullptr};

const char* BootstrapLastExtracted() { return LastExtracted; }

int ExtractForBootstrap(PayloadReader* payload, const char* installedName,
                        const char* destinationDirectory, const char* entryText,
                        const char* sourceDirectory)
{
    FileEntry entry;
    // An entry that does not parse, or an installedName that IsPlainFileName refuses, returns 0
    // before any path is built.
    if (!ParseFileEntry(entryText, &entry) || !IsPlainFileName(installedName))
        return 0;
    char member[SCRIPT_LANGUAGE_VALUE_SIZE], source[260], destination[260], directory[260];
    MemberName(entry.fileName, entry.packing, member, sizeof member);
    if (!JoinPath(source, sizeof source, sourceDirectory, member, JOIN_REFUSE))
        return 0;
    UpperCaseAscii(source);

    int token = DestinationToken(entry.destination);
    switch (token) {
    case DEST_WINDOWSDIR:
        // A failed call returns 0, and 0 - 1u wraps to the largest unsigned value. So one
        // comparison refuses both a failure and a directory too long for the buffer. A return of
        // 20 gives 19 and passes; 300 gives 299, which is at least 259, and fails.
        if (GetWindowsDirectoryA(directory, sizeof directory) - 1u >= sizeof directory - 1)
            return 0;
        break;
    case DEST_WINDOWSSYSDIR:
        if (GetSystemDirectoryA(directory, sizeof directory) - 1u >= sizeof directory - 1)
            return 0;
        break;
    case DEST_CHOSEN:
    // Any other destination token makes the call return 0.
    case DEST_TEMP_DIR: snprintf(directory, sizeof directory, "%s", destinationDirectory); break;
    default: return 0;
    }
    if (!JoinPath(destination, sizeof destination, directory, installedName, JOIN_REFUSE))
        return 0;
    UpperCaseAscii(destination);

    // A work area that already exists is used as it is. Otherwise one is allocated for this call
    // only, then freed, and the global is set back to null.
    void* ownWork = nullptr;
    if (!Globals.DecompressWorkArea) {
        Globals.DecompressWorkArea = ownWork = malloc(DECOMPRESS_WORK_AREA_SIZE);
        if (!ownWork)
            return 0;
    }
    BootstrapCopy.payload = payload;
    int result =
        ExtractMember(&BootstrapCopy, source, destination, entry.packing, false, entry.size, {})
            .code;
    if (ownWork) {
        free(ownWork);
        Globals.DecompressWorkArea = nullptr;
    }
    if (result != EXTRACT_OK)
        return 0;
    snprintf(LastExtracted, sizeof LastExtracted, "%s", destination);
    return 1;
}
