// The bootstrap's extraction of a language file: like the installer's copy engine, but
// without dialogs, progress or cancel, and the member's attributes are applied as stored.
#include "bootstrap.h"

#include "explode.h"
#include "payload.h"
#include "script.h"
#include "setup_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Full path of the most recent successful extraction; a failed call leaves the previous path in
// place.
static char LastExtracted[260];

const char* BootstrapLastExtracted() { return LastExtracted; }

static void UpperAscii(char* s)
{
    for (; *s; s++)
        if (*s >= 'a' && *s <= 'z')
            *s = (char)(*s - 'a' + 'A');
}

// 1 when directory, a backslash unless it is empty or ends in one, and name fit in out.
static int JoinPath(char* out, size_t size, const char* directory, const char* name)
{
    size_t n = strlen(directory);
    const char* slash = n > 0 && directory[n - 1] != '\\' ? "\\" : "";
    int written = snprintf(out, size, "%s%s%s", directory, slash, name);
    return written >= 0 && (size_t)written < size;
}

// Output state shared with the write callback; writeFailed is sticky, so once a write comes up
// short every later block is refused.
struct Extraction {
    PortHandle output;
    int writeFailed;
};

static unsigned ReadMemberBlock(uint8_t* buffer, unsigned size, void*)
{
    uint16_t got = 0;
    // PayloadRead takes a 16-bit count, so larger requests are capped at 0xFFFF bytes; its result
    // is passed on as the block's length.
    return PayloadRead(buffer, (uint16_t)(size > 0xFFFF ? 0xFFFF : size), &got);
}

static unsigned WriteOutputBlock(const uint8_t* buffer, unsigned size, void* context)
{
    Extraction* x = (Extraction*)context;
    if (x->writeFailed)
        return 0;
    if (PortWrite(x->output, buffer, size) != (int32_t)size) {
        x->writeFailed = 1;
        return 0;
    }
    return size;
}

// Copies or explodes the open member into x->output; 1 when all of it arrived.
static int ExtractOpenMember(Extraction* x, uint16_t packing, uint32_t memberSize, void* work)
{
    // Packed members go through Explode, which pulls and pushes blocks through the two callbacks;
    // success also needs no failed write and no failed payload read.
    if (packing != PACKING_STORED) {
        int result = Explode(ReadMemberBlock, WriteOutputBlock, work, x);
        return result == EXPLODE_OK && !x->writeFailed && !PayloadReadFailed();
    }
    uint8_t* block = (uint8_t*)work;  // the copy buffer is the work area's first 4096 bytes
    uint32_t total = 0;
    for (;;) {
        // The stored copy reads until a read yields nothing, then checks the byte total against
        // the member's recorded size.
        unsigned got = ReadMemberBlock(block, 4096, nullptr);
        if (got == 0)
            break;
        if (WriteOutputBlock(block, got, x) != got)
            return 0;
        total += got;
    }
    // A member that ends early is a failed read, not a short file.
    return total == memberSize && !PayloadReadFailed();
}

static int ExtractFile(const char* source, const char* destination, uint16_t packing,
                       void* work)
{
    if (!PayloadExists(source))
        return 0;
    int member = PayloadOpenMember(source);
    if (member < 0)
        return 0;
    uint16_t attributes = 0, date = 0, time = 0;
    PayloadGetAttributes(source, &attributes);
    PayloadGetDosTime(member, &date, &time);
    uint32_t memberSize = PayloadGetSize(source);

    // An existing read-only destination has that bit cleared first so PortCreate can replace it;
    // the member's own attributes are applied at the end.
    int existing = PortGetAttributes(destination);
    if (existing >= 0 && (existing & PORT_ATTR_READONLY))
        PortSetAttributes(destination, (unsigned)existing & ~PORT_ATTR_READONLY);
    Extraction x = {PortCreate(destination), 0};
    if (x.output == PORT_NO_HANDLE) {
        PayloadCloseMember(member);
        return 0;
    }
    int ok = ExtractOpenMember(&x, packing, memberSize, work);
    PortSetDosTime(x.output, date, time);
    PayloadCloseMember(member);
    PortClose(x.output);
    PortSetAttributes(destination, attributes);
    return ok;
}

int ExtractForBootstrap(const char* installedName, const char* destinationDirectory,
                        const char* entryText, const char* sourceDirectory)
{
    FileEntry entry;
    if (!ParseFileEntry(entryText, &entry))
        return 0;
    char member[SCRIPT_LANGUAGE_VALUE_SIZE], source[260], destination[260], directory[260];
    MemberName(entry.fileName, entry.packing, member, sizeof member);
    if (!JoinPath(source, sizeof source, sourceDirectory, member))
        return 0;
    UpperAscii(source);

    switch (DestinationToken(entry.destination)) {
    case DEST_WINDOWSDIR:
        // The call returns the length without the terminator, the needed size when the buffer is
        // short, or 0 on error; n - 1 wraps to a huge value for 0, and 260 or more fails, so only
        // 1 to 259 passes.
        if (GetWindowsDirectoryA(directory, sizeof directory) - 1u >= sizeof directory - 1)
            return 0;
        break;
    case DEST_WINDOWSSYSDIR:
        if (GetSystemDirectoryA(directory, sizeof directory) - 1u >= sizeof directory - 1)
            return 0;
        break;
    // Both the chosen and the temporary destination use the caller's directory; any other
    // destination token is refused.
    case DEST_CHOSEN:
    case DEST_TEMP_DIR:
        snprintf(directory, sizeof directory, "%s", destinationDirectory);
        break;
    default:
        return 0;
    }
    if (!JoinPath(destination, sizeof destination, directory, installedName))
        return 0;
    UpperAscii(destination);

    // The shared decompression work area is used when one exists; otherwise a private one is
    // allocated for this call and freed after, and free on nullptr does nothing in the shared
    // case.
    void* work = DecompressWorkArea;
    void* ownWork = nullptr;
    if (!work) {
        work = ownWork = malloc(DECOMPRESS_WORK_AREA_SIZE);
        if (!work)
            return 0;
    }
    int ok = ExtractFile(source, destination, entry.packing, work);
    free(ownWork);
    if (ok)
        snprintf(LastExtracted, sizeof LastExtracted, "%s", destination);
    return ok;
}
