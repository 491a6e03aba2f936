// Win32 implementation of the file port: the "A" file functions take the ANSI paths as
// they are.
#include "port/file_port.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

// Other handles may read and write alongside this one; deleting and renaming are not shared.
static const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;

static PortHandle OpenWith(const char* path, DWORD access, DWORD disposition,
                           DWORD share = SHARE_ALL)
{
    HANDLE h =
        CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? PORT_NO_HANDLE : (PortHandle)h;
}

PortHandle PortOpenRead(const char* path) { return OpenWith(path, GENERIC_READ, OPEN_EXISTING); }
PortHandle PortOpenReadWrite(const char* path)
{
    return OpenWith(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
}
PortHandle PortCreate(const char* path)
{
    return OpenWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}
// CREATE_NEW fails on any existing name, a symbolic link or junction included.
PortHandle PortCreateNew(const char* path)
{
    return OpenWith(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}
PortHandle PortOpenReadDenyWrite(const char* path)
{
    // Only read access is shared: while this handle is open, any other open for writing fails, and
    // this open fails if another handle already writes.
    return OpenWith(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
}

int PortClose(PortHandle h) { return CloseHandle((HANDLE)h) != 0; }

int32_t PortRead(PortHandle h, void* buffer, uint32_t count)
{
    DWORD got = 0;
    // This is a single ReadFile call, so a short count can come back before count bytes; zero
    // means end of file.
    if (!ReadFile((HANDLE)h, buffer, count, &got, nullptr))
        return -1;
    return (int32_t)got;
}

int32_t PortWrite(PortHandle h, const void* buffer, uint32_t count)
{
    DWORD done = 0;
    // A failed WriteFile that still wrote bytes returns their count, as the POSIX loop does.
    if (!WriteFile((HANDLE)h, buffer, count, &done, nullptr) && done == 0)
        return -1;
    return (int32_t)done;
}

int64_t PortSeek(PortHandle h, int64_t offset, int origin)
{
    static const DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (origin < 0 || origin > 2)
        return -1;
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx((HANDLE)h, to, &now, method[origin]))
        return -1;
    return now.QuadPart;
}

int64_t PortGetSize(PortHandle h)
{
    LARGE_INTEGER size;
    return GetFileSizeEx((HANDLE)h, &size) ? size.QuadPart : -1;
}

int PortSetEnd(PortHandle h) { return SetEndOfFile((HANDLE)h) != 0; }

int PortSetDosTime(PortHandle h, uint16_t date, uint16_t time)
{
    FILETIME local, utc;
    // DOS fields are local time, so they become UTC before being stored as the last-write time;
    // creation and access times are left as they are.
    if (!DosDateTimeToFileTime(date, time, &local) || !LocalFileTimeToFileTime(&local, &utc))
        return 0;
    return SetFileTime((HANDLE)h, nullptr, nullptr, &utc) != 0;
}

int PortGetDosTime(PortHandle h, uint16_t* date, uint16_t* time)
{
    FILETIME utc, local;
    WORD d, t;
    if (!GetFileTime((HANDLE)h, nullptr, nullptr, &utc) || !FileTimeToLocalFileTime(&utc, &local) ||
        !FileTimeToDosDateTime(&local, &d, &t))
        return 0;
    *date = d;
    *time = t;
    return 1;
}

int PortGetAttributes(const char* path)
{
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES)
        return -1;
    // The system's value is masked to the port's five attributes and returned bit for bit.
    return (int)(a & (PORT_ATTR_READONLY | PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM |
                      PORT_ATTR_DIRECTORY | PORT_ATTR_ARCHIVE));
}

int PortSetAttributes(const char* path, unsigned attributes)
{
    DWORD a =
        attributes & (PORT_ATTR_READONLY | PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM | PORT_ATTR_ARCHIVE);
    // No bits at all sets FILE_ATTRIBUTE_NORMAL, which the system accepts only on its own.
    return SetFileAttributesA(path, a ? a : FILE_ATTRIBUTE_NORMAL) != 0;
}

int PortMakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }
int PortDeleteFile(const char* path) { return DeleteFileA(path) != 0; }
int PortRenameFile(const char* from, const char* to)
{
    // An existing target is replaced, and a move to another drive becomes a copy and a delete.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

// ANSI paths are already native here, so the switch changes nothing.
void PortUseHostPaths(int) {}

char* PortNativePath(const char* path, char* out, size_t size)
{
    if (size) {
        // The path is copied unchanged and cut at size-1 bytes; a size of 0 leaves out untouched.
        strncpy(out, path, size - 1);
        out[size - 1] = '\0';
    }
    return out;
}

int PortForEachFile(const char* directory, PortFileVisitor each, void* context)
{
    char pattern[MAX_PATH];
    size_t n = strlen(directory);
    // For example, C:\DIR gives C:\DIR\*, C: gives C:* (the drive's current folder), and an empty
    // directory gives *.
    const char* separator =
        n == 0 || directory[n - 1] == '\\' || directory[n - 1] == ':' ? "" : "\\";
    if ((size_t)snprintf(pattern, sizeof pattern, "%s%s*", directory, separator) >= sizeof pattern)
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    // No match at all is an empty listing and counts as success; other errors return 0.
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        // Directories, . and .. among them, are skipped; names go out in the ANSI code page as
        // found.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            each(found.cFileName, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return 1;
}
