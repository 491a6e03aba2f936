// Decoder for the implode format of the PKWARE Data Compression Library, the packing of
// payload members whose names end in "_". Called the way setup calls the library's
// explode: input pulled through a read callback, output pushed through a write callback,
// all state in a caller-owned work area of EXPLODE_WORK_SIZE bytes (the installer keeps
// one such block for the whole run).
#pragma once

#include <cstdint>

// Size of the work area the installer allocates once; the decoder's state fits in it.
constexpr unsigned EXPLODE_WORK_SIZE = 35256;

enum {
    EXPLODE_OK = 0,
    EXPLODE_BAD_DICTIONARY = 1,  // header byte 2 is not 4, 5 or 6
    EXPLODE_BAD_MODE = 2,        // header byte 1 is not 0 (binary) or 1 (text)
    EXPLODE_BAD_DATA = 3,        // invalid code or a distance before the start of the output
    EXPLODE_ABORTED = 4,         // the read callback gave no more input before the end code
};

// Fills buffer with up to size bytes; 0 means no more input (end of the member, or the
// caller wants the decoding to stop). A count above size is taken as size.
typedef unsigned (*ExplodeRead)(uint8_t* buffer, unsigned size, void* context);
// Receives each decoded block. Its result is not looked at: a caller that can fail
// keeps its own note and makes its read callback return 0 to stop the decoding.
typedef unsigned (*ExplodeWrite)(const uint8_t* buffer, unsigned size, void* context);

// Decodes one whole stream. workArea is any block of EXPLODE_WORK_SIZE bytes. Output that
// precedes a failure may already have been written; nothing decoded from bits past the
// input's end is written.
int Explode(ExplodeRead read, ExplodeWrite write, void* workArea, void* context = nullptr);
