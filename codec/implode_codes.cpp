#include "codec/implode_codes.h"

// Literal code lengths of text mode, by byte value.
const uint8_t IMPLODE_LITERAL_BITS[IMPLODE_LITERAL_SYMBOLS] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 13, 12, 12, 12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,
    8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,
    8,  8,  10, 11, 11, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

const uint8_t IMPLODE_LENGTH_BITS[IMPLODE_LENGTH_SYMBOLS] = {
    2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7,
};

const uint8_t IMPLODE_DISTANCE_BITS[IMPLODE_DISTANCE_SYMBOLS] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

const uint16_t IMPLODE_LENGTH_BASE[IMPLODE_LENGTH_SYMBOLS] = {
    3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264,
};

const uint8_t IMPLODE_LENGTH_EXTRA[IMPLODE_LENGTH_SYMBOLS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8,
};

int ImplodeStreamCodes(const uint8_t* lengths, int count, uint16_t* patterns)
{
    // Walk the lengths shortest first; within a length, symbols keep their order.
    uint32_t code = 0;  // next canonical code, left-aligned to the current length
    uint32_t room = 1;  // codes still free at the current length
    for (int len = 1; len <= IMPLODE_MAX_CODE_BITS; len++) {
        code <<= 1;
        room <<= 1;
        for (int s = 0; s < count; s++) {
            if (lengths[s] != len)
                continue;
            if (room == 0)
                return 0;
            // Invert, then reverse so that the code's top bit is the first stream bit.
            uint32_t inverted = ~code & ((1u << len) - 1);
            uint16_t reversed = 0;
            for (int b = 0; b < len; b++)
                reversed |= (uint16_t)(((inverted >> (len - 1 - b)) & 1) << b);
            patterns[s] = reversed;
            code++;
            room--;
        }
    }
    return room == 0;
}
