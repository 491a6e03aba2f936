// The personalization marker fields of a program file: an opening parenthesis and 40
// marker characters, "USER..." for the user's name and "CORP..." for the organisation.
// Stamping overwrites the 40 characters with the text, padded with blanks.
#pragma once

#include <cstdint>

#include "port/file_port.h"

constexpr int MARKER_FIELD_SIZE = 40;
constexpr uint32_t STAMP_CHUNK_SIZE = 16384;

extern const char NAME_MARKER[MARKER_FIELD_SIZE + 1];          // "USERUSER...USER"
extern const char ORGANISATION_MARKER[MARKER_FIELD_SIZE + 1];  // "CORPCORP...CORP"

// text, at most maxLength characters of it, padded with blanks to exactly 40 bytes (no
// terminating zero), so a field never receives more than its 40 characters.
void PadMarkerField(const char* text, int maxLength, char field[MARKER_FIELD_SIZE]);

// Scans the open file in chunks of 16384 bytes read into buffer (room for a chunk), each
// starting 40 bytes before the end of the one before, so a field cut by a chunk boundary
// is found whole. The first name marker gets name; every organisation marker, including
// one right behind a name field just stamped, gets organisation. chunkDone (may be NULL)
// is called after each chunk. Returns the number of fields written (0 for a file without a
// marker, which is no fault), or -1 when a read, a seek or a write failed.
int StampMarkerFields(PortHandle file, uint8_t* buffer, const char name[MARKER_FIELD_SIZE],
                      const char organisation[MARKER_FIELD_SIZE], void (*chunkDone)(void*),
                      void* context);
