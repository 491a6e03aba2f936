// The payload: the archive appended to setup's program file, and its reader.
//
// Layout from the payload's signature at offset P (little-endian numbers):
//   P        39 bytes  PAYLOAD_SIGNATURE, no NUL
//   P+39     2         member count N, 1 to 99
//   P+41     28 * N    directory entries, in member order
//   then     4         FF FF FF FF, then member 0's data, FF FF FF FF, member 1's data,
//                      ... and FF FF FF FF after the last member.
// The program image before the payload carries the signature text once (this constant),
// so the reader takes the second occurrence in the file.
//
// A reader (PayloadReader) holds one payload and one open member; its caller holds the
// reader and hands it to every call, as a context of its own (one per payload it reads).
#pragma once

#include <cstdint>

#include "port/file_port.h"

extern const char PAYLOAD_SIGNATURE[];
constexpr int PAYLOAD_SIGNATURE_SIZE = 39;
constexpr int PAYLOAD_ENTRY_SIZE = 28;
constexpr int PAYLOAD_MAX_MEMBERS = 99;
constexpr int PAYLOAD_SEPARATOR_SIZE = 4;
constexpr int PAYLOAD_NAME_SIZE = 13;  // an 8.3 name and its NUL
constexpr int PAYLOAD_PATH_SIZE = 260;

struct PayloadEntry {
    uint32_t size;
    char name[PAYLOAD_NAME_SIZE];  // always NUL-terminated once decoded
    uint16_t attributes;           // DOS attribute bits
    uint16_t dosTime;
    uint16_t dosDate;
    uint32_t time;  // the same moment in seconds since 1970 (UTC)
};

void PayloadDecodeEntry(const uint8_t* bytes, PayloadEntry* entry);
void PayloadEncodeEntry(const PayloadEntry* entry, uint8_t* bytes);

// The reader's state, read and changed only through the functions below. A reader closes
// the file it opened when it goes; it is neither copied nor moved.
struct PayloadReader {
    PayloadReader() = default;
    PayloadReader(const PayloadReader&) = delete;
    PayloadReader& operator=(const PayloadReader&) = delete;
    ~PayloadReader();

    PortHandle file = PORT_NO_HANDLE;  // the file PayloadOpen opened
    bool loaded = false;
    int count = 0;
    int64_t payloadOffset = 0;
    PayloadEntry entries[PAYLOAD_MAX_MEMBERS];
    // 64-bit so that sizes adding up past 4 GB point past the file instead of wrapping
    // round to some other member's bytes.
    int64_t offsets[PAYLOAD_MAX_MEMBERS];
    bool memberOpen = false;
    int member = 0;
    uint32_t memberRead = 0;
    bool readFailed = false;
};

int PayloadOpen(PayloadReader* reader, const char* path);  // 1 when the directory was loaded
// Finds and loads the directory of a file the caller opened and keeps (members are read
// only from a file PayloadOpen opened).
int PayloadLocate(PayloadReader* reader, PortHandle file);
void PayloadClose(PayloadReader* reader);
int PayloadExists(const PayloadReader* reader, const char* path);  // only the file-name part counts
int PayloadOpenMember(PayloadReader* reader, const char* path);    // handle (index + 1), or -1
uint16_t PayloadRead(PayloadReader* reader, void* buffer, uint16_t count, uint16_t* got);
void PayloadCloseMember(PayloadReader* reader, int handle);
// 0xFFFFFFFF when there is no such member
uint32_t PayloadGetSize(const PayloadReader* reader, const char* path);
int PayloadGetAttributes(const PayloadReader* reader, const char* path, uint16_t* attributes);
// 0 for a bad handle
int PayloadGetDosTime(const PayloadReader* reader, int handle, uint16_t* date, uint16_t* time);
uint32_t PayloadGetTime(const PayloadReader* reader, int handle);  // 0 for a bad handle

// The directory entry for a path's file name and its 0-based index, or null (index 0).
const PayloadEntry* PayloadFind(const PayloadReader* reader, const char* path, int* index);

// 1 when the open member's data ended before its recorded size (the file is shorter than
// its directory says) or the file could not be read: PayloadRead's short count then is
// a failure, not the member's end.
int PayloadReadFailed(const PayloadReader* reader);

// Directory walk and placement, for tools that list or check a payload.
int PayloadCount(const PayloadReader* reader);  // 0 when nothing is loaded
// as PayloadOpenMember, by directory index
int PayloadOpenMemberAt(PayloadReader* reader, int index);
const PayloadEntry* PayloadEntryAt(const PayloadReader* reader, int index);
// file offset of a member's data
int64_t PayloadDataOffset(const PayloadReader* reader, int index);
// P, the payload signature's file offset
int64_t PayloadOffset(const PayloadReader* reader);
