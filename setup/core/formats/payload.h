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
// The reader holds one payload and one open member per process.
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

int PayloadOpen(const char* path);   // 1 when the directory was loaded, else 0
int PayloadLocate(PortHandle file);  // finds and loads the directory of an open file
void PayloadClose();
int PayloadExists(const char* path);      // only the file-name part of a path counts
int PayloadOpenMember(const char* path);  // member handle (index + 1), or -1
uint16_t PayloadRead(void* buffer, uint16_t count, uint16_t* got);
void PayloadCloseMember(int handle);
uint32_t PayloadGetSize(const char* path);  // 0xFFFFFFFF when there is no such member
int PayloadGetAttributes(const char* path, uint16_t* attributes);
int PayloadGetDosTime(int handle, uint16_t* date, uint16_t* time);  // 0 for a bad handle
uint32_t PayloadGetTime(int handle);                                // 0 for a bad handle
void PayloadNoteExtracted(const char* path);
const char* PayloadLastExtracted();

// The directory entry for a path's file name and its 0-based index, or null (index 0).
const PayloadEntry* PayloadFind(const char* path, int* index);

// 1 when the open member's data ended before its recorded size (the file is shorter than
// its directory says) or the file could not be read: PayloadRead's short count then is
// a failure, not the member's end.
int PayloadReadFailed();

// Directory walk and placement, for tools that list or check a payload.
int PayloadCount();                  // 0 when nothing is loaded
int PayloadOpenMemberAt(int index);  // as PayloadOpenMember, by directory index
const PayloadEntry* PayloadEntryAt(int index);
int64_t PayloadDataOffset(int index);  // file offset of a member's data
int64_t PayloadOffset();               // P, the payload signature's file offset
