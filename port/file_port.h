// The file services that the portable cores (archive engine, implode codec, payload
// reader, install-script parsers) use. Paths are Windows paths in the Windows (ANSI,
// code page 1252) character set with backslash separators; the POSIX implementation maps
// them to UTF-8 and slashes, the Win32 one hands them to the "A" functions unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

typedef intptr_t PortHandle;
constexpr PortHandle PORT_NO_HANDLE = -1;

enum PortSeekOrigin {
    PORT_SEEK_SET = 0,
    PORT_SEEK_CUR = 1,
    PORT_SEEK_END = 2
};

// DOS attribute bits.
enum {
    PORT_ATTR_READONLY = 0x01,
    PORT_ATTR_HIDDEN = 0x02,
    PORT_ATTR_SYSTEM = 0x04,
    PORT_ATTR_DIRECTORY = 0x10,
    PORT_ATTR_ARCHIVE = 0x20,
};

// Whether a file name may hold ":". On Win32 "name:more" names a data stream of the file
// "name" (and "c:" at the start is a drive), so a colon is never part of a name there.
#ifdef _WIN32
constexpr bool PORT_COLON_IN_NAMES = false;
#else
constexpr bool PORT_COLON_IN_NAMES = true;
#endif

PortHandle PortOpenRead(const char* path);       // existing file, read only
PortHandle PortOpenReadWrite(const char* path);  // existing file, read and write
PortHandle PortCreate(const char* path);         // new or truncated file, read and write
// A file that does not exist yet, read and write: fails when anything stands at the path,
// a link included (a link is never followed, so it can't steer the data elsewhere). For
// temporary files, which are then renamed over their target.
PortHandle PortCreateNew(const char* path);
// An existing file, read only, that no one may write while it is open: on Win32 the open
// fails while another program has the file open for writing (a file still being copied
// is not read half-made). POSIX has no such lock; there it is PortOpenRead.
PortHandle PortOpenReadDenyWrite(const char* path);
int PortClose(PortHandle h);  // 1 or 0

// Bytes moved, or -1 on error. A short count from PortRead means end of file.
int32_t PortRead(PortHandle h, void* buffer, uint32_t count);
int32_t PortWrite(PortHandle h, const void* buffer, uint32_t count);
int64_t PortSeek(PortHandle h, int64_t offset, int origin);  // new position or -1
int64_t PortGetSize(PortHandle h);                           // -1 on error
int PortSetEnd(PortHandle h);  // the file ends at the current position (cut or grown); 1 or 0

// DOS date and time of an open file, in local time (bits 15-9 years since 1980, 8-5
// month, 4-0 day; 15-11 hours, 10-5 minutes, 4-0 seconds / 2). 1 or 0.
int PortSetDosTime(PortHandle h, uint16_t date, uint16_t time);
int PortGetDosTime(PortHandle h, uint16_t* date, uint16_t* time);

int PortGetAttributes(const char* path);  // DOS bits, or -1 when the path does not exist
int PortSetAttributes(const char* path, unsigned attributes);  // 1 or 0

int PortMakeDirectory(const char* path);  // 1 when made, 0 otherwise (also when it exists)
int PortDeleteFile(const char* path);     // 1 or 0
int PortRenameFile(const char* from, const char* to);  // replaces `to`; 1 or 0

// Calls each(name, context) with the name (no folder) of every file directly in
// `directory`, folders left out. 1 when the folder could be read, 0 otherwise.
typedef void (*PortFileVisitor)(const char* name, void* context);
int PortForEachFile(const char* directory, PortFileVisitor each, void* context);

// Host tools on POSIX: paths are taken as the host's own bytes (a backslash still
// separates), not as code page 1252, so that any name the system gives can be opened.
// Off by default; the Win32 implementation has nothing to change.
void PortUseHostPaths(int on);

// The native path the implementation would open for a Windows path (for messages).
// Writes at most size bytes including the NUL; returns out.
char* PortNativePath(const char* path, char* out, size_t size);
