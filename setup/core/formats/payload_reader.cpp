/*
 * Reads setup's appended payload. FindDirectoryStart scans for the second signature, PayloadLocate
 * decodes the member directory behind it and works out where each member's data begins, and the
 * member functions then read one member at a time from the reader's file. Members are looked up by
 * their file-name part, compared case-blind in ASCII, and a handle is the member's directory index
 * plus one. Reading needs PayloadOpen, then PayloadOpenMember; PayloadRead stops at the member's
 * recorded size.
 */
#include <cstring>

#include "setup/core/formats/payload.h"

// The one copy of the signature in a program that reads payloads: it is what makes the
// payload's own signature the second occurrence in setup's file.
const char PAYLOAD_SIGNATURE[] = "~Zorvelan wrote this one-file installer";
// The literal must hold exactly the 39 signature characters and its NUL.
static_assert(sizeof(PAYLOAD_SIGNATURE) == PAYLOAD_SIGNATURE_SIZE + 1, "39 characters");

namespace {

constexpr int PIECE = 4096;

bool Loaded(const PayloadReader* r) { return r->loaded && r->count > 0; }

// Closes only a file the reader opened itself; PayloadLocate on a caller's file leaves file unset,
// so the caller's handle is not closed here.
void Reset(PayloadReader* r)
{
    if (r->file != PORT_NO_HANDLE)
        PortClose(r->file);
    r->file = PORT_NO_HANDLE;
    r->loaded = false;
    r->count = 0;
    r->memberOpen = false;
    r->readFailed = false;
}

uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, (uint16_t)v);
    Put16(p + 2, (uint16_t)(v >> 16));
}

// Handles come from PayloadOpenMember; anything else is refused rather than indexed.
const PayloadEntry* EntryForHandle(const PayloadReader* r, int handle)
{
    return Loaded(r) && handle >= 1 && handle <= r->count ? &r->entries[handle - 1] : nullptr;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Offset just past the second signature in the file, or -1. The file is read in pieces;
// the last 38 bytes of each piece are kept in front of the next, so a signature that
// straddles two pieces is seen whole, and none is seen twice (it holds one "~" only).
int64_t FindDirectoryStart(PortHandle file)
{
    // Room for the 38 bytes kept from the piece before and one full piece.
    uint8_t buf[PAYLOAD_SIGNATURE_SIZE - 1 + PIECE];
    if (PortSeek(file, 0, PORT_SEEK_SET) != 0)
        return -1;
    int64_t base = 0;  // file offset of buf[0]
    int kept = 0;
    int found = 0;
    for (;;) {
        int32_t n = PortRead(file, buf + kept, PIECE);
        // End of file, or a read error, before the second signature was found.
        if (n <= 0)
            return -1;
        int total = kept + n;
        const uint8_t* p = buf;
        const uint8_t* last = buf + total - PAYLOAD_SIGNATURE_SIZE;
        while (p <= last) {
            p = static_cast<const uint8_t*>(std::memchr(p, '~', (size_t)(last - p + 1)));
            if (!p)
                break;
            // The result points at the member count: a second signature at offset 1000 gives 1039.
            if (std::memcmp(p, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE) == 0 && ++found == 2)
                return base + (p - buf) + PAYLOAD_SIGNATURE_SIZE;
            p++;
        }
        kept = total < PAYLOAD_SIGNATURE_SIZE - 1 ? total : PAYLOAD_SIGNATURE_SIZE - 1;
        std::memmove(buf, buf + total - kept, (size_t)kept);
        base += total - kept;
    }
}

}  // namespace

void PayloadDecodeEntry(const uint8_t* b, PayloadEntry* e)
{
    e->size = Get32(b);
    std::memcpy(e->name, b + 4, PAYLOAD_NAME_SIZE);
    // The 13-byte name field is bytes 4 to 16; forcing its last byte to zero keeps the name at
    // most 12 characters.
    e->name[PAYLOAD_NAME_SIZE - 1] = '\0';  // a garbage field still ends inside the entry
    e->attributes = Get16(b + 18);
    e->dosTime = Get16(b + 20);
    e->dosDate = Get16(b + 22);
    e->time = Get32(b + 24);
}

void PayloadEncodeEntry(const PayloadEntry* e, uint8_t* b)
{
    // Zeroing first pads the name field with NULs; at most 12 name characters are copied, so byte
    // 16 stays zero as the name's terminator.
    std::memset(b, 0, PAYLOAD_ENTRY_SIZE);
    Put32(b, e->size);
    std::memcpy(b + 4, e->name, strnlen(e->name, PAYLOAD_NAME_SIZE - 1));
    b[17] = 'O';
    Put16(b + 18, e->attributes);
    Put16(b + 20, e->dosTime);
    Put16(b + 22, e->dosDate);
    Put32(b + 24, e->time);
}

PayloadReader::~PayloadReader() { Reset(this); }

int PayloadOpen(PayloadReader* r, const char* path)
{
    // A reader used before gives up its old file and directory first.
    Reset(r);
    PortHandle file = PortOpenRead(path);
    if (file == PORT_NO_HANDLE)
        return 0;
    r->file = file;
    if (!PayloadLocate(r, file)) {
        // Closes the file just opened, so a failed open leaves no file held.
        Reset(r);
        return 0;
    }
    return 1;
}

int PayloadLocate(PayloadReader* r, PortHandle file)
{
    // Cleared first, so any failure below leaves the reader unloaded.
    r->loaded = false;
    r->count = 0;
    int64_t dir = FindDirectoryStart(file);
    if (dir < 0 || PortSeek(file, dir, PORT_SEEK_SET) != dir)
        return 0;
    uint8_t countBytes[2];
    if (PortRead(file, countBytes, 2) != 2)
        return 0;
    // Read as signed, so counts of 0x8000 and above turn negative and are refused.
    int16_t count = (int16_t)Get16(countBytes);
    if (count < 1 || count > PAYLOAD_MAX_MEMBERS)
        return 0;
    uint8_t raw[PAYLOAD_MAX_MEMBERS * PAYLOAD_ENTRY_SIZE];
    uint32_t want = (uint32_t)count * PAYLOAD_ENTRY_SIZE;
    if (PortRead(file, raw, want) != (int32_t)want)
        return 0;
    // Member data starts after the count, the entries and the first separator: with dir at 1039
    // and 2 members, member 0 starts at 1039 + 2 + 56 + 4 = 1101, and a 100-byte member 0 puts
    // member 1 at 1205.
    int64_t offset = dir + 2 + want + PAYLOAD_SEPARATOR_SIZE;
    for (int i = 0; i < count; i++) {
        PayloadDecodeEntry(raw + i * PAYLOAD_ENTRY_SIZE, &r->entries[i]);
        r->offsets[i] = offset;
        offset += (int64_t)r->entries[i].size + PAYLOAD_SEPARATOR_SIZE;
    }
    r->payloadOffset = dir - PAYLOAD_SIGNATURE_SIZE;
    r->count = count;
    r->loaded = true;
    return 1;
}

void PayloadClose(PayloadReader* r)
{
    if (r->loaded)
        Reset(r);
}

const PayloadEntry* PayloadFind(const PayloadReader* r, const char* path, int* index)
{
    if (index)
        *index = 0;
    if (!Loaded(r) || !path)
        return nullptr;
    // The key is the file-name part; a name without extension is looked up with a
    // trailing dot, as the directory's names always carry one.
    const char* name = path;
    // Keeps what follows the last backslash, slash or colon: "C:\DIR\READ.ME" gives "READ.ME", and
    // "A:README" gives "README", which then becomes "README.".
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    char key[PAYLOAD_PATH_SIZE];
    size_t len = std::strlen(name);
    // Leaves room for the added dot and the NUL.
    if (len + 2 > sizeof key)
        return nullptr;  // longer than any member name
    std::memcpy(key, name, len + 1);
    if (!std::strchr(key, '.')) {
        key[len] = '.';
        key[len + 1] = '\0';
    }
    for (int i = 0; i < r->count; i++) {
        const char* a = key;
        const char* b = r->entries[i].name;
        // Stops at the key's end or at the first mismatch; a match also needs the entry's name to
        // end there, so a key that is only a prefix of a name does not match.
        while (*a && AsciiUpper(*a) == AsciiUpper(*b)) {
            a++;
            b++;
        }
        if (*a == '\0' && *b == '\0') {
            if (index)
                *index = i;
            return &r->entries[i];
        }
    }
    return nullptr;
}

int PayloadExists(const PayloadReader* r, const char* path)
{
    return PayloadFind(r, path, nullptr) != nullptr;
}

int PayloadOpenMember(PayloadReader* r, const char* path)
{
    int index;
    if (!PayloadFind(r, path, &index))
        return -1;
    return PayloadOpenMemberAt(r, index);
}

int PayloadOpenMemberAt(PayloadReader* r, int index)
{
    // Checked as handle index + 1, so any index outside 0 to count - 1 is refused.
    if (!EntryForHandle(r, index + 1))
        return -1;
    // The previous member is closed before the seek, so a failed seek leaves no member open.
    r->memberOpen = false;
    r->readFailed = false;
    // A failed seek would leave the file at some other member's bytes.
    if (PortSeek(r->file, r->offsets[index], PORT_SEEK_SET) != r->offsets[index])
        return -1;
    r->memberOpen = true;
    r->member = index;
    r->memberRead = 0;
    return index + 1;
}

uint16_t PayloadRead(PayloadReader* r, void* buffer, uint16_t count, uint16_t* got)
{
    uint16_t n = 0;
    if (Loaded(r) && r->memberOpen) {
        // Reads never pass the recorded size: with size 10000, 8192 bytes already read and count
        // 4096, only 1808 are asked for.
        uint32_t left = r->entries[r->member].size - r->memberRead;
        uint16_t want = left <= count ? (uint16_t)left : count;
        if (want > 0) {
            int32_t read = PortRead(r->file, buffer, want);
            // A short or failed read marks the member; a negative result counts as 0 bytes.
            if (read < want)
                r->readFailed = true;
            n = read > 0 ? (uint16_t)read : 0;
            r->memberRead += n;
        }
    }
    if (got)
        *got = n;
    return n;
}

// The handle is not checked: only one member is open at a time.
void PayloadCloseMember(PayloadReader* r, int) { r->memberOpen = false; }

int PayloadReadFailed(const PayloadReader* r) { return r->readFailed; }

uint32_t PayloadGetSize(const PayloadReader* r, const char* path)
{
    const PayloadEntry* e = PayloadFind(r, path, nullptr);
    return e ? e->size : 0xFFFFFFFFu;
}

int PayloadGetAttributes(const PayloadReader* r, const char* path, uint16_t* attributes)
{
    const PayloadEntry* e = PayloadFind(r, path, nullptr);
    if (!e)
        return 0;
    *attributes = e->attributes;
    return 1;
}

int PayloadGetDosTime(const PayloadReader* r, int handle, uint16_t* date, uint16_t* time)
{
    const PayloadEntry* e = EntryForHandle(r, handle);
    if (!e)
        return 0;
    *date = e->dosDate;
    *time = e->dosTime;
    return 1;
}

uint32_t PayloadGetTime(const PayloadReader* r, int handle)
{
    const PayloadEntry* e = EntryForHandle(r, handle);
    return e ? e->time : 0;
}

int PayloadCount(const PayloadReader* r) { return Loaded(r) ? r->count : 0; }

const PayloadEntry* PayloadEntryAt(const PayloadReader* r, int index)
{
    return EntryForHandle(r, index + 1);
}

int64_t PayloadDataOffset(const PayloadReader* r, int index)
{
    return EntryForHandle(r, index + 1) ? r->offsets[index] : -1;
}

int64_t PayloadOffset(const PayloadReader* r) { return Loaded(r) ? r->payloadOffset : -1; }
