#include "codec/explode.h"

#include <cstddef>
#include <cstring>

#include "codec/implode_codes.h"

namespace {

constexpr int WINDOW = 4096;  // the largest dictionary; older output is dropped
constexpr int BLOCK = 8192;   // output handed to the write callback at a time
constexpr int SLACK = 1024;   // room for one whole match past the block
constexpr int IN_SIZE = 4096;
constexpr int LITERAL_INDEX_BITS = IMPLODE_MAX_CODE_BITS;
constexpr int LENGTH_INDEX_BITS = 7;
constexpr int DISTANCE_INDEX_BITS = 8;

// A table entry holds the symbol in its low byte and the code's length above it; a
// length of 0 marks a bit pattern that no code starts with.
struct ExplodeState {
    uint16_t literals[1 << LITERAL_INDEX_BITS];
    uint16_t lengths[1 << LENGTH_INDEX_BITS];
    uint16_t distances[1 << DISTANCE_INDEX_BITS];

    ExplodeRead read;
    void* context;
    const uint8_t* inNext;
    const uint8_t* inEnd;
    bool inputEnded;
    uint64_t bits;  // unread input, next bit lowest
    int bitCount;   // goes below 0 only when bits past the input's end were used

    uint8_t in[IN_SIZE + 8];
    uint8_t out[WINDOW + BLOCK + SLACK];
};
static_assert(sizeof(ExplodeState) + alignof(ExplodeState) - 1 <= EXPLODE_WORK_SIZE,
              "decoder state must fit the work area wherever the area starts");
static_assert(IMPLODE_MAX_MATCH + 8 <= SLACK, "a match must fit past the block");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the bit buffer loads words little-endian");

void BuildTable(uint16_t* table, int indexBits, const uint8_t* lengths, int count)
{
    uint16_t patterns[IMPLODE_LITERAL_SYMBOLS];
    ImplodeStreamCodes(lengths, count, patterns);  // the fixed tables are complete codes
    std::memset(table, 0, sizeof(uint16_t) << indexBits);
    for (int s = 0; s < count; s++) {
        int len = lengths[s];
        for (uint32_t i = patterns[s]; i < (1u << indexBits); i += 1u << len)
            table[i] = (uint16_t)(s | len << 8);
    }
}

// Tops the bit buffer up to at least 32 bits where input remains. Past the input's end
// the buffer reads as zeros and bitCount shows the shortfall once those bits are used.
inline void Refill(ExplodeState* s)
{
    if (s->bitCount >= 32)
        return;
    if (s->inEnd - s->inNext >= 8) {
        uint64_t word;
        std::memcpy(&word, s->inNext, 8);
        s->bits |= word << s->bitCount;
        int take = (63 - s->bitCount) >> 3;
        s->inNext += take;
        s->bitCount += take * 8;
        return;
    }
    while (s->bitCount <= 56) {
        if (s->inNext == s->inEnd) {
            if (s->inputEnded)
                return;
            unsigned got = s->read(s->in, IN_SIZE, s->context);
            if (got > (unsigned)IN_SIZE)
                got = IN_SIZE;
            if (got == 0) {
                s->inputEnded = true;
                return;
            }
            s->inNext = s->in;
            s->inEnd = s->in + got;
            if (got >= 8 && s->bitCount < 32) {
                Refill(s);
                return;
            }
        }
        s->bits |= (uint64_t)*s->inNext++ << s->bitCount;
        s->bitCount += 8;
    }
}

inline void Drop(ExplodeState* s, int n)
{
    s->bits >>= n;
    s->bitCount -= n;
}

}  // namespace

int Explode(ExplodeRead read, ExplodeWrite write, void* workArea, void* context)
{
    // The caller's block may start anywhere; the state starts at its first aligned byte.
    uintptr_t start = reinterpret_cast<uintptr_t>(workArea);
    start = (start + alignof(ExplodeState) - 1) & ~(uintptr_t)(alignof(ExplodeState) - 1);
    ExplodeState* s = reinterpret_cast<ExplodeState*>(start);
    s->read = read;
    s->context = context;
    s->inNext = s->inEnd = s->in;
    s->inputEnded = false;
    s->bits = 0;
    s->bitCount = 0;

    Refill(s);
    int mode = (int)(s->bits & 0xFF);
    int dictBits = (int)((s->bits >> 8) & 0xFF);
    Drop(s, 16);
    if (s->bitCount < 0)
        return EXPLODE_ABORTED;
    if (mode > 1)
        return EXPLODE_BAD_MODE;
    if (dictBits < 4 || dictBits > 6)
        return EXPLODE_BAD_DICTIONARY;

    if (mode == 1)
        BuildTable(s->literals, LITERAL_INDEX_BITS, IMPLODE_LITERAL_BITS, IMPLODE_LITERAL_SYMBOLS);
    BuildTable(s->lengths, LENGTH_INDEX_BITS, IMPLODE_LENGTH_BITS, IMPLODE_LENGTH_SYMBOLS);
    BuildTable(s->distances, DISTANCE_INDEX_BITS, IMPLODE_DISTANCE_BITS, IMPLODE_DISTANCE_SYMBOLS);

    uint8_t* out = s->out;
    int pos = 0;      // next output byte; the WINDOW bytes before it are history once flushed
    int flushed = 0;  // out[flushed..pos) is decoded but not yet written
    const uint32_t lowMask = (1u << dictBits) - 1;

    for (;;) {
        if (pos >= WINDOW + BLOCK) {
            write(out + flushed, (unsigned)(pos - flushed), context);
            std::memmove(out, out + pos - WINDOW, WINDOW);
            pos = flushed = WINDOW;
        }
        Refill(s);  // one token takes at most 30 bits
        uint64_t b = s->bits;
        if (!(b & 1)) {
            int sym, used;
            if (mode == 0) {
                sym = (int)((b >> 1) & 0xFF);
                used = 9;
            } else {
                uint16_t e = s->literals[(b >> 1) & ((1u << LITERAL_INDEX_BITS) - 1)];
                sym = e & 0xFF;
                used = 1 + (e >> 8);
            }
            Drop(s, used);
            if (s->bitCount < 0)
                return EXPLODE_ABORTED;
            out[pos++] = (uint8_t)sym;
            continue;
        }

        uint16_t le = s->lengths[(b >> 1) & ((1u << LENGTH_INDEX_BITS) - 1)];
        int lsym = le & 0xFF;
        int used = 1 + (le >> 8);
        int extra = IMPLODE_LENGTH_EXTRA[lsym];
        int len = IMPLODE_LENGTH_BASE[lsym] + (int)((b >> used) & ((1u << extra) - 1));
        used += extra;
        if (len == IMPLODE_END_LENGTH) {
            Drop(s, used);
            if (s->bitCount < 0)
                return EXPLODE_ABORTED;
            break;
        }
        uint16_t de = s->distances[(b >> used) & ((1u << DISTANCE_INDEX_BITS) - 1)];
        used += de >> 8;
        uint32_t low = len == 2 ? (uint32_t)((b >> used) & 3) : (uint32_t)((b >> used) & lowMask);
        int shift = len == 2 ? 2 : dictBits;
        used += shift;
        int dist = (int)(((uint32_t)(de & 0xFF) << shift) + low + 1);
        Drop(s, used);
        if (s->bitCount < 0)
            return EXPLODE_ABORTED;
        if (dist > pos)
            return EXPLODE_BAD_DATA;  // before the first byte of the output

        uint8_t* to = out + pos;
        const uint8_t* from = to - dist;
        pos += len;
        if (dist >= 8) {
            // Eight bytes at a time; the last step may run up to 7 bytes into the slack.
            for (int i = 0; i < len; i += 8)
                std::memcpy(to + i, from + i, 8);
        } else if (dist == 1) {
            std::memset(to, *from, (size_t)len);
        } else {
            for (int i = 0; i < len; i++)
                to[i] = from[i];
        }
    }
    if (pos > flushed)
        write(out + flushed, (unsigned)(pos - flushed), context);
    return EXPLODE_OK;
}
