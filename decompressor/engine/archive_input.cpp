// The archive's byte stream: the first volume, then each continuation volume after its
// 16-bit number, read in buffers of up to 16 KB and taken apart bit by bit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decompressor/engine/engine_internal.h"

void ReportError(uint16_t code)
{
    // A host may read the volume path with every CANTOPENSRC, also when an operation
    // reports it as its result, so it gets the path then too.
    const char* pathRef = g_engine.in.path;
    if (g_engine.errorProc)  // none before the first open
        g_engine.errorProc(code, code == CANTOPENSRC ? &pathRef : nullptr);
}

bool PathHasDrive(const char* path)
{
    return ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
}

const char* PathFileNamePart(const char* path)
{
    // Blanks are ordinary in names ("C:\My Downloads\set.mv"), and a colon is a drive colon
    // only right after a drive letter at the start.
    const char* start = PathHasDrive(path) ? path + 2 : path;
    for (const char* p = start; *p; p++)
        if (*p == '\\' || *p == '/')
            start = p + 1;
    return start;
}

static void Status(uint16_t kind) { g_engine.statusProc(kind, PathFileNamePart(g_engine.in.path)); }

static void InputFail(uint16_t code)
{
    g_engine.in.error = code;
    ReportError(code);
}

// Opens the volume named by the path, offering the host a retry as long as it wants one.
static bool OpenVolume(void)
{
    ArchiveInput* in = &g_engine.in;
    if (in->error != SUCCESS)
        return false;
    Status(STATUS_OPENING);
    const char* pathRef = in->path;
    for (;;) {
        // Denying writes: a volume that another program is still writing (copying) is
        // offered as missing rather than read while it changes.
        in->file = PortOpenReadDenyWrite(in->path);
        if (in->file != PORT_NO_HANDLE)
            return true;
        if (!g_engine.errorProc(ARCERR_ARCHIVE_NOT_FOUND, &pathRef))
            break;
    }
    in->error = CANTOPENSRC;
    g_engine.errorProc(CANTOPENSRC, &pathRef);
    return false;
}

static void CloseVolume(void)
{
    ArchiveInput* in = &g_engine.in;
    Status(STATUS_CLOSING);
    if (in->file != PORT_NO_HANDLE)
        PortClose(in->file);
    in->file = PORT_NO_HANDLE;
}

// The extension (the text after the first "." of the file-name part) becomes the volume
// number with at least three digits.
static void NameVolume(ArchiveInput* in)
{
    char* name = (char*)PathFileNamePart(in->path);
    char* dot = strchr(name, '.');
    size_t keep = dot ? (size_t)(dot - in->path) : strlen(in->path);
    char digits[16];
    int n = snprintf(digits, sizeof digits, ".%.3u", in->volume);
    if (keep + (size_t)n > INPUT_PATH_CHARS)
        keep = INPUT_PATH_CHARS - (size_t)n;  // never overrun; such a path won't open anyway
    memcpy(in->path + keep, digits, (size_t)n + 1);
}

// Closes the volume that has run out and opens the next one, leaving its bytes after the
// volume number in the buffer.
static void SwitchVolume(void)
{
    ArchiveInput* in = &g_engine.in;
    CloseVolume();
    if (in->error != SUCCESS)
        return;
    in->volume++;
    NameVolume(in);
    if (!OpenVolume())
        return;
    int32_t n = PortRead(in->file, in->buffer, in->bufferSize);
    if (n < 2) {
        InputFail(CANTREADSRC);
        return;
    }
    if ((unsigned)(in->buffer[0] | in->buffer[1] << 8) != in->volume) {
        InputFail(CORRUPTFILE);
        return;
    }
    in->readPos = 2;
    in->count = (uint32_t)n - 2;
    in->fetched += in->count;
}

// Moves whole bytes from the input buffer behind the untaken bits.
static void TopUp(ArchiveInput* in)
{
    while (in->avail <= 56 && in->count > 0) {
        in->bits |= (uint64_t)in->buffer[in->readPos++] << (56 - in->avail);
        in->avail += 8;
        in->count--;
    }
}

void InputFetch(ArchiveInput* in)
{
    while (in->count == 0) {
        if (in->error != SUCCESS) {
            // Every byte after a failure is 0: a full buffer of zero bits stands for them.
            in->bits = 0;
            in->avail = 64;
            return;
        }
        Status(STATUS_READING);
        int32_t n = PortRead(in->file, in->buffer, in->bufferSize);
        if (n == 0) {
            SwitchVolume();
        } else if (n < 0) {
            InputFail(CANTREADSRC);
        } else {
            in->readPos = 0;
            in->count = (uint32_t)n;
            in->fetched += in->count;
        }
    }
    TopUp(in);
}

static inline unsigned TakeBit(ArchiveInput* in)
{
    unsigned bit = (unsigned)(in->bits >> 63);
    in->bits <<= 1;
    if (--in->avail == 0)
        InputFetch(in);
    return bit;
}

void InputShiftCode(void)
{
    ArchiveInput* in = &g_engine.in;
    in->code = (uint16_t)(in->code << 1 | TakeBit(in));
}

uint32_t InputReadBits(unsigned count)
{
    ArchiveInput* in = &g_engine.in;
    if (count == 0)
        return 0;
    if (count < in->avail) {
        uint32_t value = (uint32_t)(in->bits >> (64 - count));
        in->bits <<= count;
        in->avail -= count;
        return value;
    }
    uint32_t value = 0;
    while (count--)
        value = value << 1 | TakeBit(in);
    return value;
}

void InputReadBytes(void* destination, uint32_t count)
{
    uint8_t* out = (uint8_t*)destination;
    for (uint32_t i = 0; i < count; i++) {
        out[i] = (uint8_t)(g_engine.in.code >> 8);
        for (int b = 0; b < 8; b++)
            InputShiftCode();
    }
}

void InputOpen(const char* path)
{
    ArchiveInput* in = &g_engine.in;
    in->file = PORT_NO_HANDLE;
    if (strlen(path) >= (size_t)INPUT_PATH_LIMIT) {
        InputFail(OUTOFMEMORY);
        return;
    }
    // As large as memory allows, so that slow media are read in few requests.
    in->buffer = nullptr;
    for (uint32_t size = INPUT_BUFFER_MAX; size >= INPUT_BUFFER_MIN && !in->buffer; size -= 2048) {
        in->buffer = (uint8_t*)malloc(size);
        in->bufferSize = size;
    }
    if (!in->buffer) {
        InputFail(OUTOFMEMORY);
        return;
    }
    strcpy(in->path, path);
    in->error = SUCCESS;
    in->readPos = in->count = 0;
    in->fetched = 0;
    in->volume = 1;
    g_engine.low = 0;
    g_engine.high = 0xFFFF;
    if (!OpenVolume())
        return;
    // Two bytes into the code register, the third becomes the current byte.
    in->code = 0;
    in->bits = 0;
    in->avail = 0;
    InputFetch(in);
    for (int b = 0; b < 16; b++)
        InputShiftCode();
}

void InputClose(void)
{
    ArchiveInput* in = &g_engine.in;
    CloseVolume();
    free(in->buffer);
    in->buffer = nullptr;
}

uint64_t ArchiveStreamBytesTaken(void)
{
    const ArchiveInput* in = &g_engine.in;
    return in->fetched - in->count - in->avail / 8;
}
