#include "port/temp_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>

static const char TEMP_SUFFIX[] = ".TMP";
enum {
    TEMP_DIGITS = 4,
    TEMP_NAMES = 0x10000,
    TEMP_TRIES = 64,
    TEMP_SWEPT_FOLDERS = 8,
    TEMP_SWEPT_NAME_SIZE = 260
};

int TempFolderOf(const char* target, char* out, size_t size)
{
    const char* end = target;
    for (const char* p = target; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            end = p + 1;
    size_t n = (size_t)(end - target);
    if (n + 1 > size)
        return 0;
    memcpy(out, target, n);
    out[n] = '\0';
    return 1;
}

static bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

static bool SameLetters(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? (char)(a[i] - 32) : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

bool IsTempFileName(const char* name)
{
    const size_t prefix = sizeof TEMP_FILE_START - 1, suffix = sizeof TEMP_SUFFIX - 1;
    if (strlen(name) != prefix + TEMP_DIGITS + suffix || !SameLetters(name, TEMP_FILE_START, prefix) ||
        !SameLetters(name + prefix + TEMP_DIGITS, TEMP_SUFFIX, suffix))
        return false;
    for (size_t i = 0; i < TEMP_DIGITS; i++)
        if (!IsHexDigit(name[prefix + i]))
            return false;
    return true;
}

namespace {
struct StaleSweep {
    const char* folder;
    int removed;
};
}  // namespace

static void RemoveIfStale(const char* name, void* context)
{
    auto* sweep = (StaleSweep*)context;
    char path[1024];
    if (!IsTempFileName(name) ||
        (size_t)snprintf(path, sizeof path, "%s%s", sweep->folder, name) >= sizeof path)
        return;
    if (PortDeleteFile(path))
        sweep->removed++;
}

// Removes the stale temporary files of folder, counting them in *removed; 1 when the folder
// could be listed.
static int SweepFolder(const char* folder, int* removed)
{
    StaleSweep sweep = {folder, 0};
    int listed = PortForEachFile(folder, RemoveIfStale, &sweep);
    *removed = sweep.removed;
    return listed;
}

int RemoveStaleTempFiles(const char* folder)
{
    int removed;
    SweepFolder(folder, &removed);
    return removed;
}

// The folders this run has swept already. Stale files are those of a killed run, there
// before this one began, so one sweep per folder finds them all; listing the folder again for
// every file (an installation makes one per member) would cost a listing, and under Wine a
// status query per name, each time. A folder too long for the table is swept every time.
namespace {
struct SweptFolders {
    char names[TEMP_SWEPT_FOLDERS][TEMP_SWEPT_NAME_SIZE];
    int count;
    int next;  // the entry that a new folder takes once the table is full
};
}  // namespace
static SweptFolders Swept;

static bool SweptAlready(const char* folder)
{
    for (int i = 0; i < Swept.count; i++)
        if (strcmp(Swept.names[i], folder) == 0)
            return true;
    return false;
}

static void NoteSwept(const char* folder)
{
    if (strlen(folder) >= TEMP_SWEPT_NAME_SIZE)
        return;
    int slot = Swept.count < TEMP_SWEPT_FOLDERS ? Swept.count++ : Swept.next++ % TEMP_SWEPT_FOLDERS;
    strcpy(Swept.names[slot], folder);
}

void ForgetSweptFolders() { Swept = SweptFolders{}; }

PortHandle CreateTempBeside(const char* target, char* temp, size_t size)
{
    if (size)
        temp[0] = '\0';
    char folder[1024];
    if (!TempFolderOf(target, folder, sizeof folder))
        return PORT_NO_HANDLE;
    int removed;
    if (!SweptAlready(folder) && SweepFolder(folder, &removed))
        NoteSwept(folder);
    // Names start at a different place in every run, so runs side by side rarely meet.
    static unsigned next = (unsigned)time(nullptr) * 2654435761u;
    for (int i = 0; i < TEMP_TRIES; i++) {
        unsigned n = next++ % TEMP_NAMES;
        if ((size_t)snprintf(temp, size, "%s%s%04X%s", folder, TEMP_FILE_START, n, TEMP_SUFFIX) >= size)
            return PORT_NO_HANDLE;
        PortHandle h = PortCreateNew(temp);
        if (h != PORT_NO_HANDLE)
            return h;
        if (PortGetAttributes(temp) < 0)
            break;  // nothing stands there: the folder can't take a new file
    }
    if (size)
        temp[0] = '\0';
    return PORT_NO_HANDLE;
}
