// POSIX implementation of the file port: Windows paths become UTF-8 paths with slashes,
// read-only maps to the write bits, hidden and system go to the extended attribute that
// Wine keeps them in, so files made here carry their attributes into a Wine prefix.
#include "port/file_port.h"

#include "port/cp1252.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

// Set by PortUseHostPaths: when true, paths are host bytes and only backslashes change; when false
// they are converted from code page 1252 to UTF-8.
static bool s_hostPaths = false;

void PortUseHostPaths(int on) { s_hostPaths = on != 0; }

// Returns out; with host paths, a path longer than size-1 bytes is cut at that length.
char* PortNativePath(const char* path, char* out, size_t size)
{
    if (!s_hostPaths)
        return Utf8FromCp1252(path, out, size, CP1252_SLASHES);
    if (size == 0)
        return out;
    size_t n = 0;
    for (; path[n] && n + 1 < size; n++)
        out[n] = path[n] == '\\' ? '/' : path[n];
    out[n] = '\0';
    return out;
}

static PortHandle OpenWith(const char* path, int flags)
{
    char native[4096];
    // Mode 0666 applies only when O_CREAT makes the file, and the umask narrows it; O_CLOEXEC
    // keeps the descriptor out of programs this process starts.
    int fd = open(PortNativePath(path, native, sizeof native), flags | O_CLOEXEC, 0666);
    return fd < 0 ? PORT_NO_HANDLE : (PortHandle)fd;
}

PortHandle PortOpenRead(const char* path) { return OpenWith(path, O_RDONLY); }
PortHandle PortOpenReadWrite(const char* path) { return OpenWith(path, O_RDWR); }
PortHandle PortCreate(const char* path) { return OpenWith(path, O_RDWR | O_CREAT | O_TRUNC); }
PortHandle PortCreateNew(const char* path)
{
    // O_EXCL fails when the name exists in any form, a dangling symbolic link included, so the
    // file returned is always a new one.
    return OpenWith(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}
// POSIX has no share modes, so other processes may still write while this handle reads.
PortHandle PortOpenReadDenyWrite(const char* path) { return PortOpenRead(path); }

int PortClose(PortHandle h) { return close((int)h) == 0; }

int32_t PortRead(PortHandle h, void* buffer, uint32_t count)
{
    uint32_t done = 0;
    // Loops until count bytes arrive or read reports end of file, retrying on EINTR; an error
    // returns -1 even after some bytes were read.
    while (done < count) {
        ssize_t r = read((int)h, (char*)buffer + done, count - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += (uint32_t)r;
    }
    return (int32_t)done;
}

int32_t PortWrite(PortHandle h, const void* buffer, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        ssize_t r = write((int)h, (const char*)buffer + done, count - done);
        if (r < 0 && errno == EINTR)
            continue;
        // Zero or an error after some bytes returns the partial count, so the caller sees a short
        // write; -1 only when nothing went.
        if (r <= 0)
            return done ? (int32_t)done : -1;
        done += (uint32_t)r;
    }
    return (int32_t)done;
}

int64_t PortSeek(PortHandle h, int64_t offset, int origin)
{
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    off_t r = lseek((int)h, (off_t)offset, whence[origin]);
    return r < 0 ? -1 : (int64_t)r;
}

int64_t PortGetSize(PortHandle h)
{
    struct stat st;
    return fstat((int)h, &st) == 0 ? (int64_t)st.st_size : -1;
}

int PortSetEnd(PortHandle h)
{
    // The file is cut or extended at the current position, so the caller seeks there first.
    off_t at = lseek((int)h, 0, SEEK_CUR);
    return at >= 0 && ftruncate((int)h, at) == 0;
}

// Local date and time fields as a moment: read as if they were UTC, less the local offset
// in force then (looked up twice, so that a moment near a change of offset gets the offset
// of its own side). mktime would give the same but reads the time-zone file's status on
// every call, a system call for each file an extraction writes; localtime_r loads the zone
// once.
static time_t LocalFieldsToTime(struct tm* fields)
{
    time_t asUtc = timegm(fields);
    if (asUtc == (time_t)-1)
        return (time_t)-1;
    time_t t = asUtc;
    for (int pass = 0; pass < 2; pass++) {
        struct tm local;
        if (!localtime_r(&t, &local))
            return (time_t)-1;
        // tm_gmtoff is seconds east of UTC, so a zone ahead of UTC gives an earlier moment.
        t = asUtc - local.tm_gmtoff;
    }
    return t;
}

int PortSetDosTime(PortHandle h, uint16_t date, uint16_t time)
{
    struct tm tm = {};
    // A DOS date holds years since 1980 in bits 9-15, the month in 5-8 and the day in 0-4. For
    // example, 0x4A61 gives 37 years, so tm_year is 117 (2017), month 3 becomes index 2, and the
    // day is 1.
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    time_t t = LocalFieldsToTime(&tm);
    if (t == (time_t)-1)
        return 0;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = t;
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    return futimens((int)h, ts) == 0;
}

int PortGetDosTime(PortHandle h, uint16_t* date, uint16_t* time)
{
    struct stat st;
    if (fstat((int)h, &st) != 0)
        return 0;
    struct tm tm;
    time_t t = st.st_mtime;
    // Years before 1980 do not fit a DOS date, so such a file reports no time.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return 0;
    *date = (uint16_t)(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return 1;
}

static const char kAttrName[] = "user.DOSATTRIB";

int PortGetAttributes(const char* path)
{
    char native[4096];
    PortNativePath(path, native, sizeof native);
    struct stat st;
    if (stat(native, &st) != 0)
        return -1;
    int attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= PORT_ATTR_DIRECTORY;
    // Read-only means no write bit for anyone; one write bit in any class makes the file writable.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        attributes |= PORT_ATTR_READONLY;
    char value[32];
    // The value is text such as 0x22, which strtoul reads as hex with base 0; size less one leaves
    // room for the terminator.
    ssize_t n = getxattr(native, kAttrName, value, sizeof value - 1);
    if (n > 0) {
        value[n] = '\0';
        attributes |= (int)(strtoul(value, nullptr, 0) &
                            (PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM | PORT_ATTR_ARCHIVE));
    }
    return attributes;
}

int PortSetAttributes(const char* path, unsigned attributes)
{
    char native[4096];
    PortNativePath(path, native, sizeof native);
    struct stat st;
    if (stat(native, &st) != 0)
        return 0;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears every write bit; otherwise only the owner's write bit is added, and group
    // and others stay as they were.
    if (attributes & PORT_ATTR_READONLY)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (chmod(native, mode) != 0)
        return 0;
    unsigned extra = attributes & (PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM | PORT_ATTR_ARCHIVE);
    if (extra) {
        char value[16];
        snprintf(value, sizeof value, "0x%x", extra);
        setxattr(native, kAttrName, value, strlen(value),
                 0);  // best effort: not every file system has them
    } else {
        // With no hidden, system or archive bit the attribute goes, so a reader finds none; a
        // failure here is ignored too.
        removexattr(native, kAttrName);
    }
    return 1;
}

int PortMakeDirectory(const char* path)
{
    char native[4096];
    return mkdir(PortNativePath(path, native, sizeof native), 0777) == 0;
}

int PortDeleteFile(const char* path)
{
    char native[4096];
    return unlink(PortNativePath(path, native, sizeof native)) == 0;
}

int PortRenameFile(const char* from, const char* to)
{
    char a[4096], b[4096];
    return rename(PortNativePath(from, a, sizeof a), PortNativePath(to, b, sizeof b)) == 0;
}

int PortForEachFile(const char* directory, PortFileVisitor each, void* context)
{
    char native[4096];
    PortNativePath(directory[0] ? directory : ".", native, sizeof native);
    DIR* dir = opendir(native);
    if (!dir)
        return 0;
    while (dirent* entry = readdir(dir)) {
        struct stat st;
        // Only regular files reach the visitor; links are not followed, so a link to a file is
        // skipped, as are directories and entries that vanished.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        // Names go back in the caller's character set, as the paths came.
        char name[1024];
        // A name that Cp1252FromUtf8 cannot convert into the 1024 bytes is skipped.
        if (s_hostPaths)
            snprintf(name, sizeof name, "%s", entry->d_name);
        else if (!Cp1252FromUtf8(entry->d_name, name, sizeof name, 0))
            continue;
        each(name, context);
    }
    closedir(dir);
    return 1;
}
