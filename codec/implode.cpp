/*
 * Compresses a byte stream into the implode format: a header of mode and dictionary bits, literal
 * and match tokens, the end length code, then padding to a whole byte. Fill pulls input into a
 * sliding buffer, and Encode walks it. Matches of three bytes or more come from hash chains, and
 * length-2 matches from a table of last two-byte positions. Each token is sent only when it costs
 * fewer bits than the literals it replaces, and PutBits packs it into chunks for the write
 * callback; a short write sets failed and ends the encoding.
 */
#include "codec/implode.h"

#include <cstdlib>
#include <cstring>

#include "codec/implode_codes.h"

namespace {

constexpr int WINDOW = 4096;  // history kept when the buffer slides
constexpr int BUF_SIZE = 1 << 16;
// A match of IMPLODE_MAX_MATCH bytes starting one past pos still lies wholly inside this many
// buffered bytes.
constexpr int LOOKAHEAD = IMPLODE_MAX_MATCH + 2;  // bytes wanted ahead of the position
constexpr int HASH_BITS = 15;
constexpr int MAX_CHAIN = 96;   // candidates tried per position
constexpr int LAZY_LIMIT = 32;  // longer matches are taken at once
constexpr int OUT_SIZE = 4096;

struct Encoder {
    int mode;
    int dictBits;
    int dictSize;

    uint16_t literalCode[IMPLODE_LITERAL_SYMBOLS];
    uint16_t lengthCode[IMPLODE_LENGTH_SYMBOLS];
    uint16_t distanceCode[IMPLODE_DISTANCE_SYMBOLS];
    // Symbol of every encodable match length, filled in by Implode.
    uint8_t lengthSymbol[IMPLODE_MAX_MATCH + 1];
    uint8_t literalCost[256];  // bits of one literal, flag included

    ImplodeRead read;
    ImplodeWrite write;
    void* context;
    bool inputEnded;
    // Set once a write took fewer bytes than given; from then on FlushOut writes nothing and
    // Encode stops.
    bool failed;

    // buf[0..end) holds input; pos is the next byte to encode; every position below
    // `inserted` is on the hash chains.
    int end, pos, inserted;
    int lazyPos, lazyLen, lazyDist;  // a search already made one step ahead, or lazyPos -1
    // Newest position of each 3-byte hash, -1 when none; prev links each position to the next
    // older one with the same hash.
    int head[1 << HASH_BITS];
    int pairs[1 << 16];  // last position of each two-byte value, for length-2 matches
    int prev[BUF_SIZE];
    // The 8 spare bytes let MatchLength load whole words at the end of the data.
    uint8_t buf[BUF_SIZE + 8];

    // Bits not yet stored, first stream bit lowest; bitCount stays below 32 between calls.
    uint64_t bits;
    int bitCount;
    int outLen;
    uint8_t out[OUT_SIZE + 8];
};

inline uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

void FlushOut(Encoder* e)
{
    if (e->outLen == 0 || e->failed)
        return;
    if (e->write(e->out, (unsigned)e->outLen, e->context) < (unsigned)e->outLen)
        e->failed = true;
    e->outLen = 0;
}

inline void PutBits(Encoder* e, uint32_t value, int count)
{
    e->bits |= (uint64_t)value << e->bitCount;
    e->bitCount += count;
    // Stores whole 32-bit words; out's spare bytes let outLen pass OUT_SIZE by up to 3 before the
    // flush.
    if (e->bitCount >= 32) {
        uint32_t word = (uint32_t)e->bits;
        std::memcpy(e->out + e->outLen, &word, 4);
        e->outLen += 4;
        e->bits >>= 32;
        e->bitCount -= 32;
        if (e->outLen >= OUT_SIZE)
            FlushOut(e);
    }
}

int LowBits(const Encoder* e, int len) { return len == 2 ? 2 : e->dictBits; }

// Flag bit, length code and extra bits, the distance's coded high part and its raw low bits. In
// binary mode a 3-byte match replaces three 9-bit literals, so it wins only below 27 bits.
int MatchCost(const Encoder* e, int len, int dist)
{
    int s = e->lengthSymbol[len];
    int low = LowBits(e, len);
    return 1 + IMPLODE_LENGTH_BITS[s] + IMPLODE_LENGTH_EXTRA[s] +
           IMPLODE_DISTANCE_BITS[(dist - 1) >> low] + low;
}

void PutLiteral(Encoder* e, uint8_t c)
{
    // Shifting by one leaves the literal flag 0 as the first stream bit.
    if (e->mode == IMPLODE_BINARY)
        PutBits(e, (uint32_t)c << 1, 9);
    else
        PutBits(e, (uint32_t)e->literalCode[c] << 1, 1 + IMPLODE_LITERAL_BITS[c]);
}

void PutLength(Encoder* e, int len)
{
    // The end marker lies past IMPLODE_MAX_MATCH, so it has no lengthSymbol entry and takes the
    // last symbol, whose extra bits reach it.
    int s = len == IMPLODE_END_LENGTH ? IMPLODE_LENGTH_SYMBOLS - 1 : e->lengthSymbol[len];
    PutBits(e, 1u | (uint32_t)e->lengthCode[s] << 1, 1 + IMPLODE_LENGTH_BITS[s]);
    PutBits(e, (uint32_t)(len - IMPLODE_LENGTH_BASE[s]), IMPLODE_LENGTH_EXTRA[s]);
}

void PutMatch(Encoder* e, int len, int dist)
{
    PutLength(e, len);
    int low = LowBits(e, len);
    // With 64 distance symbols, length 2 reaches 256 bytes back and longer matches 64 << dictBits,
    // which equals the dictionary size.
    uint32_t d = (uint32_t)dist - 1;
    PutBits(e, e->distanceCode[d >> low], IMPLODE_DISTANCE_BITS[d >> low]);
    PutBits(e, d & ((1u << low) - 1), low);
}

void InsertUpTo(Encoder* e, int limit)
{
    for (; e->inserted < limit; e->inserted++) {
        int p = e->inserted;
        if (p + 1 < e->end)
            e->pairs[e->buf[p] | e->buf[p + 1] << 8] = p;
        if (p + 2 < e->end) {
            uint32_t h = Hash3(e->buf + p);
            e->prev[p] = e->head[h];
            e->head[h] = p;
        }
    }
}

// Keeps WINDOW bytes of history before pos and moves them to the buffer's start.
void Slide(Encoder* e)
{
    // Only bytes more than WINDOW before pos are dropped; no dictionary reaches further back.
    int delta = e->pos - WINDOW;
    if (delta <= 0)
        return;
    std::memmove(e->buf, e->buf + delta, (size_t)(e->end - delta));
    e->end -= delta;
    e->pos -= delta;
    e->inserted -= delta;
    e->lazyPos = -1;
    // Positions shift down by delta; links into dropped bytes become -1, which ends the chains
    // there.
    for (int& h : e->head)
        h = h >= delta ? h - delta : -1;
    for (int& p : e->pairs)
        p = p >= delta ? p - delta : -1;
    for (int i = 0; i < e->end; i++)
        e->prev[i] =
            i + delta < BUF_SIZE && e->prev[i + delta] >= delta ? e->prev[i + delta] - delta : -1;
}

void Fill(Encoder* e)
{
    if (e->inputEnded || e->end - e->pos >= LOOKAHEAD)
        return;
    if (BUF_SIZE - e->end < LOOKAHEAD)
        Slide(e);
    while (!e->inputEnded && e->end < BUF_SIZE) {
        unsigned room = (unsigned)(BUF_SIZE - e->end);
        unsigned got = e->read(e->buf + e->end, room, e->context);
        if (got > room)
            got = room;
        // A read of 0 ends the input for good; read is never called again.
        if (got == 0)
            e->inputEnded = true;
        e->end += (int)got;
        if (e->end - e->pos >= LOOKAHEAD)
            break;
    }
}

inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit)
{
    int n = 0;
    while (n < limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            // With bytes loaded low first, the lowest set bit of the difference lies in the first
            // unequal byte: 16 trailing zeros mean 2 more bytes match.
            n += __builtin_ctzll(x ^ y) >> 3;
            break;
        }
        n += 8;
    }
    // Whole-word compares can count bytes past limit, so the result is clamped.
    return n < limit ? n : limit;
}

// Longest match of 3 bytes or more at p within the dictionary; 0 when none.
int LongestMatch(Encoder* e, int p, int* dist)
{
    int limit = e->end - p;
    if (limit > IMPLODE_MAX_MATCH)
        limit = IMPLODE_MAX_MATCH;
    if (limit < 3)
        return 0;
    // Positions before p are added first, so every candidate lies before p.
    InsertUpTo(e, p);
    // Starting at 2, the test of byte best rejects with one compare any candidate that cannot beat
    // the current match.
    int best = 2;
    const uint8_t* here = e->buf + p;
    int cand = e->head[Hash3(here)];
    // Chains run newest first, so the walk stops at the first candidate beyond the dictionary.
    for (int chain = MAX_CHAIN; cand >= 0 && p - cand <= e->dictSize && chain > 0; chain--) {
        const uint8_t* there = e->buf + cand;
        if (there[best] == here[best] && there[0] == here[0]) {
            int len = MatchLength(there, here, limit);
            if (len > best) {
                best = len;
                *dist = p - cand;
                if (len == limit)
                    break;
            }
        }
        cand = e->prev[cand];
    }
    return best >= 3 ? best : 0;
}

int LiteralCost(const Encoder* e, int p, int len)
{
    int bits = 0;
    for (int i = 0; i < len; i++)
        bits += e->literalCost[e->buf[p + i]];
    return bits;
}

void Encode(Encoder* e)
{
    for (;;) {
        Fill(e);
        if (e->pos >= e->end || e->failed)
            break;
        int p = e->pos;
        int dist = 0;
        int len = p == e->lazyPos ? e->lazyLen : LongestMatch(e, p, &dist);
        if (p == e->lazyPos)
            dist = e->lazyDist;

        // For a match shorter than LAZY_LIMIT the next position is searched too; if it is longer,
        // this byte becomes a literal and the next step reuses that search through lazyPos.
        if (len >= 3 && len < LAZY_LIMIT && p + 1 < e->end) {
            e->lazyPos = p + 1;
            e->lazyLen = LongestMatch(e, p + 1, &e->lazyDist);
            if (e->lazyLen > len)
                len = 0;  // a literal now buys the longer match next
        }
        if (len == 0 && p + 1 < e->end) {
            InsertUpTo(e, p);
            int cand = e->pairs[e->buf[p] | e->buf[p + 1] << 8];
            // Skipped when the search at p + 1 found the longer match, which a 2-byte match would
            // step over.
            if (cand >= 0 && p - cand <= IMPLODE_SHORT_MATCH_DISTANCE && e->lazyPos != p + 1) {
                len = 2;
                dist = p - cand;
            }
        }
        if (len >= 2 && MatchCost(e, len, dist) < LiteralCost(e, p, len)) {
            PutMatch(e, len, dist);
            e->pos = p + len;
        } else {
            PutLiteral(e, e->buf[p]);
            e->pos = p + 1;
        }
        InsertUpTo(e, e->pos);
    }
}

}  // namespace

int Implode(ImplodeRead read, ImplodeWrite write, void* context, int mode, unsigned dictionarySize)
{
    int dictBits = dictionarySize == 1024   ? 4
                   : dictionarySize == 2048 ? 5
                   : dictionarySize == 4096 ? 6
                                            : 0;
    if (dictBits == 0)
        return IMPLODE_BAD_DICTIONARY;
    if (mode != IMPLODE_BINARY && mode != IMPLODE_TEXT)
        return IMPLODE_BAD_MODE;
    // Zeroed memory starts the bit buffer, counts and flags empty.
    Encoder* e = static_cast<Encoder*>(std::calloc(1, sizeof(Encoder)));
    if (!e)
        return IMPLODE_ABORTED;
    e->mode = mode;
    e->dictBits = dictBits;
    e->dictSize = (int)dictionarySize;
    e->read = read;
    e->write = write;
    e->context = context;
    ImplodeStreamCodes(IMPLODE_LITERAL_BITS, IMPLODE_LITERAL_SYMBOLS, e->literalCode);
    ImplodeStreamCodes(IMPLODE_LENGTH_BITS, IMPLODE_LENGTH_SYMBOLS, e->lengthCode);
    ImplodeStreamCodes(IMPLODE_DISTANCE_BITS, IMPLODE_DISTANCE_SYMBOLS, e->distanceCode);
    for (int s = 0; s < IMPLODE_LENGTH_SYMBOLS; s++)
        for (int v = 0; v < 1 << IMPLODE_LENGTH_EXTRA[s]; v++)
            if (IMPLODE_LENGTH_BASE[s] + v <= IMPLODE_MAX_MATCH)
                e->lengthSymbol[IMPLODE_LENGTH_BASE[s] + v] = (uint8_t)s;
    for (int c = 0; c < 256; c++)
        e->literalCost[c] = (uint8_t)(1 + (mode == IMPLODE_TEXT ? IMPLODE_LITERAL_BITS[c] : 8));
    // -1 marks an empty head; calloc's 0 would be a real position.
    for (int& h : e->head)
        h = -1;
    for (int& p : e->pairs)
        p = -1;
    e->lazyPos = -1;

    PutBits(e, (uint32_t)mode, 8);
    PutBits(e, (uint32_t)dictBits, 8);
    Encode(e);
    // The end marker and padding are still produced after a failed write; FlushOut then drops
    // them.
    PutLength(e, IMPLODE_END_LENGTH);
    // The last partial word goes out low byte first; the final byte's unused high bits are zero.
    while (e->bitCount > 0) {
        e->out[e->outLen++] = (uint8_t)e->bits;
        e->bits >>= 8;
        e->bitCount -= 8;
    }
    FlushOut(e);
    int result = e->failed ? IMPLODE_ABORTED : IMPLODE_OK;
    std::free(e);
    return result;
}
