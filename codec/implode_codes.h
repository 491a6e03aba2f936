// The fixed Huffman codes of the implode format, shared by the decoder and the encoder.
//
// Every code is canonical over its table of code lengths (shorter codes first, symbols in
// order within one length, the first code all zeros), then stored with each bit inverted
// and the code's top bit first in the stream. Streams are read from the low bit of each
// byte upwards.
#pragma once

#include <cstdint>

constexpr int IMPLODE_LITERAL_SYMBOLS = 256;
constexpr int IMPLODE_LENGTH_SYMBOLS = 16;
constexpr int IMPLODE_DISTANCE_SYMBOLS = 64;
constexpr int IMPLODE_MAX_CODE_BITS = 13;

constexpr int IMPLODE_MIN_MATCH = 2;
constexpr int IMPLODE_MAX_MATCH = 518;
constexpr int IMPLODE_END_LENGTH = 519;            // the length value that ends a stream
constexpr int IMPLODE_SHORT_MATCH_DISTANCE = 256;  // length 2 reaches this far only

extern const uint8_t IMPLODE_LITERAL_BITS[IMPLODE_LITERAL_SYMBOLS];
extern const uint8_t IMPLODE_LENGTH_BITS[IMPLODE_LENGTH_SYMBOLS];
extern const uint8_t IMPLODE_DISTANCE_BITS[IMPLODE_DISTANCE_SYMBOLS];
// Length symbol s stands for IMPLODE_LENGTH_BASE[s] plus IMPLODE_LENGTH_EXTRA[s] raw bits.
extern const uint16_t IMPLODE_LENGTH_BASE[IMPLODE_LENGTH_SYMBOLS];
extern const uint8_t IMPLODE_LENGTH_EXTRA[IMPLODE_LENGTH_SYMBOLS];

// The stream bit patterns of a code (first stream bit in bit 0), from its length table.
// Returns 0 when the lengths do not form a complete prefix code.
int ImplodeStreamCodes(const uint8_t* lengths, int count, uint16_t* patterns);
