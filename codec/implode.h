// Encoder for the implode format that setup's explode decodes: binary or text literals,
// dictionaries of 1024, 2048 or 4096 bytes. setuppack and dcl pack with it; the Windows
// tests make their payloads with it.
#pragma once

#include <cstdint>

enum {
    IMPLODE_BINARY = 0,
    IMPLODE_TEXT = 1
};

enum {
    IMPLODE_OK = 0,
    IMPLODE_BAD_DICTIONARY = 1,
    IMPLODE_BAD_MODE = 2,
    IMPLODE_ABORTED = 4,  // the write callback took fewer bytes than given, or no memory
};

// Fills buffer with up to size bytes; 0 means the input has ended.
typedef unsigned (*ImplodeRead)(uint8_t* buffer, unsigned size, void* context);
// Takes size bytes; a smaller result stops the encoder with IMPLODE_ABORTED.
typedef unsigned (*ImplodeWrite)(const uint8_t* buffer, unsigned size, void* context);

int Implode(ImplodeRead read, ImplodeWrite write, void* context, int mode, unsigned dictionarySize);
