#include "setup/core/formats/marker_stamp.h"

#include <cstring>

const char NAME_MARKER[MARKER_FIELD_SIZE + 1] = "USERUSERUSERUSERUSERUSERUSERUSERUSERUSER";
const char ORGANISATION_MARKER[MARKER_FIELD_SIZE + 1] = "CORPCORPCORPCORPCORPCORPCORPCORPCORPCORP";

void PadMarkerField(const char* text, int maxLength, char field[MARKER_FIELD_SIZE])
{
    int n = 0;
    if (maxLength > MARKER_FIELD_SIZE)
        maxLength = MARKER_FIELD_SIZE;
    for (; n < maxLength && text[n]; n++)
        field[n] = text[n];
    memset(field + n, ' ', MARKER_FIELD_SIZE - n);
}

// Overwrites the field after the parenthesis at p, in the chunk and in the file; 0 when the
// file did not take it.
static int WriteField(PortHandle file, uint8_t* buffer, int64_t chunkStart, int32_t p,
                      const char field[MARKER_FIELD_SIZE])
{
    memcpy(buffer + p + 1, field, MARKER_FIELD_SIZE);
    return PortSeek(file, chunkStart + p + 1, PORT_SEEK_SET) >= 0 &&
           PortWrite(file, field, MARKER_FIELD_SIZE) == MARKER_FIELD_SIZE;
}

int StampMarkerFields(PortHandle file, uint8_t* buffer, const char name[MARKER_FIELD_SIZE],
                      const char organisation[MARKER_FIELD_SIZE], void (*chunkDone)(void*),
                      void* context)
{
    int stamped = 0, nameStamped = 0;
    // Where an organisation marker right behind the stamped name field would start, while
    // that place lies beyond the chunk that held the name field; -1 otherwise.
    int64_t organisationBehindName = -1;
    for (int64_t chunkStart = 0;;) {
        if (PortSeek(file, chunkStart, PORT_SEEK_SET) < 0)
            return -1;
        int32_t n = PortRead(file, buffer, STAMP_CHUNK_SIZE);
        if (n < 0)
            return -1;
        if (n <= MARKER_FIELD_SIZE)
            break;
        if (organisationBehindName >= 0) {
            // The chunks overlap by 40 bytes, so the place is at least 1 byte into this one.
            int32_t p = (int32_t)(organisationBehindName - chunkStart) - 1;
            if (p + MARKER_FIELD_SIZE < n &&
                memcmp(buffer + p + 1, ORGANISATION_MARKER, MARKER_FIELD_SIZE) == 0) {
                if (!WriteField(file, buffer, chunkStart, p, organisation))
                    return -1;
                stamped++;
            }
            organisationBehindName = -1;
        }
        // A field needs its parenthesis and 40 bytes inside the chunk.
        for (int32_t p = 0; p + MARKER_FIELD_SIZE < n; p++) {
            if (buffer[p] != '(')
                continue;
            if (!nameStamped && memcmp(buffer + p + 1, NAME_MARKER, MARKER_FIELD_SIZE) == 0) {
                if (!WriteField(file, buffer, chunkStart, p, name))
                    return -1;
                nameStamped = 1;
                stamped++;
                p += MARKER_FIELD_SIZE;
                if (p + MARKER_FIELD_SIZE >= n)
                    organisationBehindName = chunkStart + p + 1;
            }
            // p is at the parenthesis, or at the last byte of the name field just written,
            // whose next 40 bytes may be an organisation marker without its own parenthesis.
            if (p + MARKER_FIELD_SIZE < n &&
                memcmp(buffer + p + 1, ORGANISATION_MARKER, MARKER_FIELD_SIZE) == 0) {
                if (!WriteField(file, buffer, chunkStart, p, organisation))
                    return -1;
                stamped++;
                p += MARKER_FIELD_SIZE;
            }
        }
        if (chunkDone)
            chunkDone(context);
        if ((uint32_t)n < STAMP_CHUNK_SIZE)
            break;
        chunkStart += n - MARKER_FIELD_SIZE;
    }
    return stamped;
}
