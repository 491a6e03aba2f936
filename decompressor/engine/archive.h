// The Morvath archive engine: opens one archive (possibly split over numbered volume
// files), lists its members and decodes them in stream order into files under a
// destination directory. One archive at a time; the engine keeps its state to itself.
// Paths are Windows paths (code page 1252, backslashes); files are reached through the
// file port, so the same code runs in the Windows program and in the host tools.
#pragma once

#include <cstdint>

#include "port/file_port.h"

// Result codes. Their numbers and names are shown to users, so both are fixed.
enum ArchiveResult : uint16_t {
    SUCCESS = 0,
    OUTOFMEMORY = 1,
    BAD_VERSION = 2,
    CANTOPENSRC = 3,
    FILEMISSING = 4,  // never raised
    FOUNDBADHDR = 5,  // never raised
    CANTMAKEDST = 6,  // never raised
    CANTREADSRC = 7,
    CANTWRITEIT = 8,
    CORRUPTFILE = 9,
    CANTOPENDST = 10,
    CANTCOMBINE = 11,  // never raised
    NOMOREFILES = 12,
    DISKFULL = 13,      // never raised
    NOEXTVERFUNC = 14,  // never raised
    BADFILENUM = 15,
    BAD_ARCHIVE_NAME = 16,
    ABORTED_BY_YIELD = 17,
    CHECKSUM_FAILURE = 18,
    WIMPY_CPU = 19,
    NO_MULTIPLE_INSTANCE = 20,
    ARCERR_ARCHIVE_NOT_FOUND = 21,  // only passed to the error callback, never returned
};
constexpr unsigned ARCHIVE_RESULT_COUNT = 22;

// The name of a result code ("SUCCESS", "CHECKSUM_FAILURE", ...), or nullptr for a
// number outside 0 to 21.
const char* ArchiveResultName(unsigned code);

// Kinds passed to the status callback.
enum ArchiveStatusKind : uint16_t {
    STATUS_READING = 0,   // name: file-name part of the volume being read
    STATUS_WRITING = 1,   // name: stored name of the member being written
    STATUS_SKIPPING = 2,  // name: stored name of the member being skipped
    STATUS_OPENING = 3,   // name: file-name part of the volume being opened
    STATUS_CLOSING = 4,   // name: file-name part of the volume being closed
};

// Error callback. For ARCERR_ARCHIVE_NOT_FOUND and CANTOPENSRC `path` points to the
// engine's pointer to the volume path (never null); for every other code it is null. Only
// the answer to ARCERR_ARCHIVE_NOT_FOUND matters: nonzero retries the open (the host may have moved
// the path with ArchiveSetDirectory meanwhile), zero gives up.
typedef uint16_t (*ArchiveErrorProc)(uint16_t code, const char* const* path);
// Status callback; `name` may be null.
typedef void (*ArchiveStatusProc)(uint16_t kind, const char* name);
// Yield callback, called before each member and every 2048 symbols: nonzero goes on,
// zero stops the decode with ABORTED_BY_YIELD.
typedef uint16_t (*ArchiveYieldProc)(void);

// The same three callbacks with a context pointer, which the engine hands back to each
// call unchanged: for a host that keeps its state in a struct of its own. A missing
// callback gets the default as with ArchiveOpen.
struct ArchiveCallbacks {
    void* context;
    uint16_t (*error)(void* context, uint16_t code, const char* const* path);
    void (*status)(void* context, uint16_t kind, const char* name);
    uint16_t (*yield)(void* context);
};

// One member as listed in the archive's table. The strings belong to the engine and stay
// valid until ArchiveClose.
struct MemberInfo {
    const char* name;  // stored path, may hold backslashes and start with one
    uint16_t commentLength;
    const char* comment;
    int32_t size;   // decoded size in bytes
    uint16_t time;  // DOS time as stored
    uint16_t date;  // DOS date as stored
};

// Opens the archive and reads its header and member table. Whatever the outcome the
// archive counts as open until ArchiveClose; the outcome is ArchiveGetStatus(). Missing
// callbacks are replaced by defaults (error: give up, status: nothing, yield: go on).
void ArchiveOpen(const char* path, ArchiveErrorProc errorProc, ArchiveStatusProc statusProc,
                 ArchiveYieldProc yieldProc);
// The same with callbacks that carry a context; they stay in use until ArchiveClose.
void ArchiveOpenWith(const char* path, const ArchiveCallbacks& callbacks);
void ArchiveClose(void);
uint16_t ArchiveGetStatus(void);
uint16_t ArchiveGetMemberCount(void);
uint16_t ArchiveGetMember(int index, MemberInfo* out);
// Index of the member with which the coded stream goes on (0 after opening).
int ArchiveGetNextIndex(void);
// Bytes of the archive (all volumes, their numbers not counted) that the decoder has taken
// so far, the two in its code register included. After the last member only the stream's
// padding follows: a host compares this with the volumes' sizes to find coded data that
// the member table does not reach.
uint64_t ArchiveStreamBytesTaken(void);
// Copies the path of the volume in use, cut to capacity - 1 characters; 1 when it fit.
uint16_t ArchiveGetPath(char* buffer, int capacity);
// Puts the volume path in use into another directory, keeping its file-name part.
void ArchiveSetDirectory(const char* directory);
// Decodes the members from the next index up to `index`, writing `index` under
// `destination` (at most 255 characters) with its stored directories when
// `restoreDirectories` is nonzero, else by its file name alone. Earlier members are
// decoded and checked without output. A stored name never leads outside the destination,
// and an existing file is replaced only once the member has decoded and checked out. A
// member that gets no file (a name ending in "\", "." or "..", whose folders are still
// made; on Win32 a name holding ":") reports CANTOPENDST and is decoded without output.
uint16_t ArchiveExtract(int index, const char* destination, uint16_t restoreDirectories);
// Like ArchiveExtract, but the member's data goes to `file`, which the caller opened and
// keeps (names, replacing and removing are its business): for hosts that place their own
// output. The result is SUCCESS only when the member decoded and its checksum matched.
uint16_t ArchiveExtractToFile(int index, PortHandle file);
// Where ArchiveExtractToSink sends the member's data: each piece as the window is written
// out, in order (a small member in one piece at its end). The data are the engine's until
// the call returns. False stops the member with CANTWRITEIT.
typedef bool (*ArchiveSinkProc)(void* context, const uint8_t* data, uint32_t size);
// Like ArchiveExtractToFile, but the member's data go to `sink`: for hosts that write the
// files on a thread of their own while the next member decodes.
uint16_t ArchiveExtractToSink(int index, ArchiveSinkProc sink, void* context);
// Like ArchiveExtract, but writes nothing: decodes and checks the members from the next
// index up to `index`.
uint16_t ArchiveTest(int index);
