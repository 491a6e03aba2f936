// Opening and closing an archive, its header and member table, and the small queries.
#include <cstdlib>
#include <cstring>

#include "decompressor/engine/engine_internal.h"

// The one engine instance: ArchiveOpen and ArchiveOpenWith refuse a second archive while open is
// set, and the input, models and window all live here.
Engine g_engine;

// ArchiveResultName indexes this by result code, so the order of the names has to follow the
// codes' values.
static const char* const kResultNames[ARCHIVE_RESULT_COUNT] = {"SUCCESS",
                                                               "OUTOFMEMORY",
                                                               "BAD_VERSION",
                                                               "CANTOPENSRC",
                                                               "FILEMISSING",
                                                               "FOUNDBADHDR",
                                                               "CANTMAKEDST",
                                                               "CANTREADSRC",
                                                               "CANTWRITEIT",
                                                               "CORRUPTFILE",
                                                               "CANTOPENDST",
                                                               "CANTCOMBINE",
                                                               "NOMOREFILES",
                                                               "DISKFULL",
                                                               "NOEXTVERFUNC",
                                                               "BADFILENUM",
                                                               "BAD_ARCHIVE_NAME",
                                                               "ABORTED_BY_YIELD",
                                                               "CHECKSUM_FAILURE",
                                                               "WIMPY_CPU",
                                                               "NO_MULTIPLE_INSTANCE",
                                                               "ARCERR_ARCHIVE_NOT_FOUND"};

const char* ArchiveResultName(unsigned code)
{
    return code < ARCHIVE_RESULT_COUNT ? kResultNames[code] : nullptr;
}

// Returning 0 declines the retry that OpenVolume offers, so a missing volume fails at once.
static uint16_t NoErrorProc(uint16_t, const char* const*) { return 0; }
static void NoStatusProc(uint16_t, const char*) {}
// A nonzero answer lets DecodeInto go on; 0 would abort each member with ABORTED_BY_YIELD.
static uint16_t NoYieldProc(void) { return 1; }

static void Fail(uint16_t code)
{
    // Kept in status so that ArchiveGetMember and the extract calls return this code until the
    // archive is closed.
    g_engine.status = code;
    ReportError(code);
}

// ArchiveOpenWith's callbacks behind the plain ones that the engine calls.
static uint16_t ContextError(uint16_t code, const char* const* path)
{
    const ArchiveCallbacks& c = g_engine.withContext;
    // With no error callback the answer is NoErrorProc's 0, which means no retry.
    return c.error ? c.error(c.context, code, path) : NoErrorProc(code, path);
}

static void ContextStatus(uint16_t kind, const char* name)
{
    const ArchiveCallbacks& c = g_engine.withContext;
    if (c.status)
        c.status(c.context, kind, name);
}

static uint16_t ContextYield(void)
{
    const ArchiveCallbacks& c = g_engine.withContext;
    return c.yield ? c.yield(c.context) : NoYieldProc();
}

void ArchiveOpenWith(const char* path, const ArchiveCallbacks& callbacks)
{
    if (g_engine.open) {  // the open archive keeps its callbacks
        Fail(NO_MULTIPLE_INSTANCE);
        return;
    }
    // Stored before ArchiveOpen installs the Context wrappers, which read it on every call,
    // including the error reported by a failed open.
    g_engine.withContext = callbacks;
    ArchiveOpen(path, ContextError, ContextStatus, ContextYield);
}

// A counted string: one length byte below 128, else two bytes giving (b0 - 128) * 256 + b1.
static char* ReadCountedString(uint16_t* length)
{
    // Example: bytes 0x81 0x02 give (129 - 128) * 256 + 2 = 258 characters; the largest is 127 *
    // 256 + 255 = 32767, so neither n + 1 nor the 16-bit length can overflow.
    uint8_t b[2];
    InputReadBytes(b, 1);
    uint32_t n = b[0];
    if (n >= 128) {
        InputReadBytes(b + 1, 1);
        n = (n - 128) * 256 + b[1];
    }
    char* text = (char*)malloc(n + 1);
    if (!text)
        return nullptr;
    InputReadBytes(text, n);
    text[n] = '\0';
    if (length)
        *length = (uint16_t)n;
    return text;
}

static uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

void ArchiveOpen(const char* path, ArchiveErrorProc errorProc, ArchiveStatusProc statusProc,
                 ArchiveYieldProc yieldProc)
{
    Engine* g = &g_engine;
    if (g->open) {
        Fail(NO_MULTIPLE_INSTANCE);
        return;
    }
    g->errorProc = errorProc ? errorProc : NoErrorProc;
    g->statusProc = statusProc ? statusProc : NoStatusProc;
    g->yieldProc = yieldProc ? yieldProc : NoYieldProc;
    // Reset before anything can fail, so ArchiveClose after a failed open frees only what was
    // actually reached.
    g->status = SUCCESS;
    g->members = nullptr;
    g->memberCount = g->membersRead = 0;
    g->nextIndex = 0;
    g->window = nullptr;
    g->in.buffer = nullptr;
    g->in.file = PORT_NO_HANDLE;
    g->in.path[0] = '\0';
    // Set even though the open may still fail below: the host has to call ArchiveClose either way
    // before opening again.
    g->open = true;
    if (!path) {
        Fail(BAD_ARCHIVE_NAME);
        return;
    }
    // The processor check of old (protected mode on a 386 or later) always passes here.
    InputOpen(path);
    // InputOpen has already reported its error through InputFail, so it is only copied here.
    if (g->in.error != SUCCESS) {
        g->status = g->in.error;
        return;
    }
    // Header bytes: "ZT", major, minor, 16-bit little-endian member count, window bits; byte 7 is
    // read but not used.
    uint8_t header[8];
    InputReadBytes(header, 8);
    if (header[0] != 'Z' || header[1] != 'T') {
        Fail(CORRUPTFILE);
        return;
    }
    g->major = header[2];
    g->minor = header[3];
    g->memberCount = Read16(header + 4);
    g->windowBits = header[6];
    // Major 0 passes with any minor; otherwise the minor must be at least 90, so 1.89 is refused
    // and 1.90 accepted.
    if (g->major != 0 && g->minor < 90) {
        Fail(BAD_VERSION);
        return;
    }
    // At least one record so that an empty archive still gets a pointer; zeroed so a record whose
    // strings were never read holds nulls.
    g->members = (MemberInfo*)calloc(g->memberCount ? g->memberCount : 1, sizeof(MemberInfo));
    if (!g->members) {
        Fail(OUTOFMEMORY);
        return;
    }
    for (uint16_t i = 0; i < g->memberCount; i++) {
        MemberInfo* m = &g->members[i];
        // Counted before the strings are allocated, so ArchiveClose also frees the record whose
        // allocation failed.
        g->membersRead = (uint16_t)(i + 1);
        m->name = ReadCountedString(nullptr);
        m->comment = m->name ? ReadCountedString(&m->commentLength) : nullptr;
        if (!m->comment) {
            Fail(OUTOFMEMORY);
            return;
        }
        uint8_t fixed[8];
        InputReadBytes(fixed, 8);
        m->size = (int32_t)((uint32_t)fixed[0] | (uint32_t)fixed[1] << 8 |
                            (uint32_t)fixed[2] << 16 | (uint32_t)fixed[3] << 24);
        m->time = Read16(fixed + 4);
        m->date = Read16(fixed + 6);
    }
    // After the table, because the models need the window bits from the header.
    ModelSetInit(g->models, g->windowBits);
    if (WindowSetUp() != SUCCESS) {
        Fail(OUTOFMEMORY);
        return;
    }
    // Bytes read after an input failure come in as zeros, so a short or unreadable table shows up
    // here as the input's error.
    g->status = g->in.error;
}

void ArchiveClose(void)
{
    Engine* g = &g_engine;
    if (!g->open)
        return;
    g->open = false;
    ExtractForgetFolders();
    InputClose();
    WindowRelease();
    if (g->members) {
        // Only up to membersRead: records past a failed one hold no strings.
        for (uint16_t i = 0; i < g->membersRead; i++) {
            free((void*)g->members[i].name);
            free((void*)g->members[i].comment);
        }
        free(g->members);
        g->members = nullptr;
    }
    g->memberCount = g->membersRead = 0;
}

uint16_t ArchiveGetStatus(void) { return g_engine.status; }

uint16_t ArchiveGetMemberCount(void) { return g_engine.memberCount; }

int ArchiveGetNextIndex(void) { return g_engine.nextIndex; }

uint16_t ArchiveGetMember(int index, MemberInfo* out)
{
    Engine* g = &g_engine;
    if (g->status != SUCCESS)
        return g->status;
    // index == memberCount is the end of a listing loop (NOMOREFILES); a negative index or one
    // beyond the count is BADFILENUM.
    if (index == g->memberCount) {
        ReportError(NOMOREFILES);
        return NOMOREFILES;
    }
    if (index < 0 || index > g->memberCount) {
        ReportError(BADFILENUM);
        return BADFILENUM;
    }
    *out = g->members[index];
    return SUCCESS;
}

uint16_t ArchiveGetPath(char* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    size_t n = strlen(g_engine.in.path);
    size_t room = (size_t)capacity - 1;
    size_t copy = n < room ? n : room;
    memcpy(buffer, g_engine.in.path, copy);
    buffer[copy] = '\0';
    // 1 when the whole path fit; for example a 10-character path with capacity 8 copies 7
    // characters and returns 0.
    return n <= room;
}

void ArchiveSetDirectory(const char* directory)
{
    ArchiveInput* in = &g_engine.in;
    char name[INPUT_PATH_CHARS + 1];
    strcpy(name, PathFileNamePart(in->path));
    size_t d = strlen(directory);
    // A separator is added unless the directory ends in a backslash; an empty directory leaves the
    // bare file name, e.g. "D:\sets" and "set.mv" give "D:\sets\set.mv".
    bool slash = d > 0 && directory[d - 1] != '\\';
    // A path that would not fit is left as it was: cut short it could name another file.
    if (d + slash + strlen(name) > INPUT_PATH_CHARS)
        return;
    // memmove, since the directory may lie inside in->path itself; for the same reason the file
    // name was copied out first.
    memmove(in->path, directory, d);
    if (slash)
        in->path[d++] = '\\';
    strcpy(in->path + d, name);
}
