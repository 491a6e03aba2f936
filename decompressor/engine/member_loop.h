// The member loop, written once for every way of searching a model: selector, literal and
// match symbols decoded into the sliding window, which is written out whenever enough has
// gathered. Included by the member decoder and by its AVX2 build, each with its own
// instruction set, so everything here has internal linkage.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "decompressor/engine/engine_internal.h"

#if defined(__GNUC__)
#define ALWAYS_INLINE __attribute__((always_inline))
#else
#define ALWAYS_INLINE
#endif

namespace {

constexpr int LONGEST_MATCH = 259;
constexpr uint16_t YIELD_EVERY = 2048;

static inline uint64_t LoadBigEndian64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
#if defined(__GNUC__)
    return __builtin_bswap64(v);
#else
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
#endif
}

// x / total rounded down, for x at most 65536 * total and total below 2^12, as one
// multiplication by m = floor(2^40 / total) + 1 and a shift. m is 2^40 / total plus at
// most 1, so the product overshoots x * 2^40 / total by at most x, less than 2^40 / total:
// too little to reach the next integer quotient. m comes from the floating-point
// reciprocal: 2^40 / total is within 2^-13 of its double value, and a fraction of it is
// at least 1 / total from an integer, so rounding down gives the exact floor. It is below
// 2^41, so the signed conversion (one instruction, where the unsigned one needs a compare
// and a branch) gives it.
static inline uint64_t ReciprocalOfTotal(double perTotal)
{
    return (uint64_t)(int64_t)(perTotal * 0x1p40) + 1;
}

// The same for x / d with d from 1 to 65536 and x below 2^12 * d, as a multiplication by
// floor(2^44 / d) + 1 and a shift by 44: the product overshoots x * 2^44 / d by at most
// x, less than 2^44 / d, and stays below 2^57. The integer division gives it sooner than
// the floating-point reciprocal would.
static inline uint64_t ReciprocalOfRange(uint32_t d) { return ((uint64_t)1 << 44) / d + 1; }

// n bytes (9 to LONGEST_MATCH) between places that do not overlap, in 8- and 16-byte
// moves, the last one ending at the last byte. The library's memmove would do the same
// behind a call; on Windows that call goes to the system's runtime, where it took twice
// the share of the decoding time it takes here.
static inline void CopyApart(uint8_t* to, const uint8_t* from, uint32_t n)
{
    if (n < 16) {
        memcpy(to, from, 8);
        memcpy(to + n - 8, from + n - 8, 8);
        return;
    }
    for (uint32_t k = 0; k + 16 < n; k += 16)
        memcpy(to + k, from + k, 16);
    memcpy(to + n - 16, from + n - 16, 16);
}

// n bytes (3 to 8) whose source does not lie within the n bytes before the destination:
// every byte is read before any is written, as memmove does, in two moves that overlap.
static inline void CopyShort(uint8_t* to, const uint8_t* from, uint32_t n)
{
    if (n >= 4) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else {
        uint16_t head;
        memcpy(&head, from, 2);
        uint8_t last = from[2];
        memcpy(to, &head, 2);
        to[2] = last;
    }
}

static inline void CopyMatch(uint8_t* win, uint32_t mask, uint32_t& pos, uint32_t dist, uint32_t n)
{
    uint32_t src = (pos - dist) & mask;
    uint32_t size = mask + 1;
    if (pos + n <= size && src + n <= size) {
        if (src > pos || pos - src >= n) {
            if (n <= 8) {
                CopyShort(win + pos, win + src, n);
            } else if (src < pos || src - pos >= n) {
                CopyApart(win + pos, win + src, n);
            } else {
                memmove(win + pos, win + src, n);
            }
        } else if (dist == 1) {
            memset(win + pos, win[src], n);
        } else {
            // Overlapping: each byte is stored before it is read again, repeating the run.
            for (uint32_t k = 0; k < n; k++)
                win[pos + k] = win[src + k];
        }
        pos = (pos + n) & mask;
        return;
    }
    for (uint32_t k = 0; k < n; k++) {
        win[pos] = win[src];
        pos = (pos + 1) & mask;
        src = (src + 1) & mask;
    }
}

// The selector is searched as 8 entries: its symbols and the 0 after them.
constexpr unsigned SMALL_MODEL_ROOM = 8;
static_assert(SELECTOR_SYMBOLS < (int)SMALL_MODEL_ROOM, "the selector fits the small search");

// The bounds of the symbol found at entry i, cum[i] and cum[i + 1] as they were before
// the search: entry i has been counted already, its successor has not.
static inline ALWAYS_INLINE unsigned BoundsAfter(const uint16_t* cum, unsigned i, uint32_t* symHigh,
                                                 uint32_t* symLow)
{
    *symHigh = (uint16_t)(cum[i] - MODEL_INCREMENT);
    *symLow = cum[i + 1];
    return i;
}

// The symbol search of the format, one entry after the other: finds the first entry i
// (at most n - 1) whose successor's cumulative frequency is at most the target, adds the
// increment to entries 0 to i and returns i. `scaled` and `range` give the target as
// scaled / range (rounded down, low 16 bits).
struct ScalarSearch {
    static ALWAYS_INLINE unsigned Find(uint16_t* cum, unsigned n, uint32_t scaled, uint32_t range)
    {
        uint16_t* it = cum;
        uint16_t* last = cum + n - 1;
        uint32_t total = cum[0];
        if (scaled < total * range) {
            // cum > scaled / range (rounded down) exactly when cum * range > scaled.
            while (it < last && it[1] * range > scaled) {
                *it = (uint16_t)(*it + MODEL_INCREMENT);
                it++;
            }
        } else {
            // Registers out of their usual order (never from a real stream): the plain rule.
            uint32_t target = (scaled / range) & 0xFFFF;
            while (it < last && it[1] > target) {
                *it = (uint16_t)(*it + MODEL_INCREMENT);
                it++;
            }
        }
        *it = (uint16_t)(*it + MODEL_INCREMENT);
        return (unsigned)(it - cum);
    }

    static ALWAYS_INLINE unsigned FindWithBounds(uint16_t* cum, unsigned n, uint32_t scaled,
                                                 uint32_t range, uint32_t, uint32_t* symHigh,
                                                 uint32_t* symLow)
    {
        return BoundsAfter(cum, Find(cum, n, scaled, range), symHigh, symLow);
    }

    // The selector, on every path: without a branch on the data, every entry from 1 to 6
    // is compared (those from n on hold 0 and never count; entry 7 is one of them, as n
    // is at most 7, and is left alone), and those above the target are the ones the
    // search above walks past, so the same comparisons count the symbol and choose the
    // entries that get the increment. A loop exit that depends on the symbol was
    // mispredicted on most literals, and the products are ready sooner than a vector
    // search's target (a comparison with it, after a multiplication, came later). The
    // symbol's bounds are loaded before the entries are stored (as in the AVX2 search),
    // so entries 0 to i get the increment only then.
    static ALWAYS_INLINE unsigned FindSmall(uint16_t* cum, unsigned n, uint32_t scaled,
                                            uint32_t range, uint32_t* symHigh, uint32_t* symLow)
    {
        if (__builtin_expect(scaled >= cum[0] * range, 0))
            return BoundsAfter(cum, Find(cum, n, scaled, range), symHigh, symLow);
        unsigned i = 0;
        for (unsigned j = 1; j < SMALL_MODEL_ROOM - 1; j++)
            i += cum[j] * range > scaled;
        *symHigh = cum[i];
        *symLow = cum[i + 1];
        for (unsigned j = 0; j < SMALL_MODEL_ROOM - 1; j++)
            cum[j] = (uint16_t)(cum[j] + (j <= i) * MODEL_INCREMENT);
        return i;
    }
};

// Cumulative frequencies strictly decrease and stay far below 0x8000, and the entries from
// n on hold 0, so the entries above the target are exactly entries 0 to i: the vector
// searches count them and add the increment to them, a whole vector of entries at a time,
// without a branch. A target at or above the total (only from registers out of their
// usual order, which no stream produces) matches no entry and decodes entry 0, as the
// search of the format does. VectorTarget gives the target from the quotient scaled /
// range (rounded down) for those registers; a quotient below the total needs no change.
static inline unsigned VectorTarget(uint32_t quotient)
{
    uint32_t target = quotient & 0xFFFF;
    return target < 0x7FFF ? target : 0x7FFF;
}

static inline unsigned VectorResult(uint16_t* cum, unsigned above)
{
    if (above == 0) {
        cum[0] = (uint16_t)(cum[0] + MODEL_INCREMENT);
        return 0;
    }
    return above - 1;
}

#if defined(__SSE2__)
struct Sse2Search {
    static ALWAYS_INLINE unsigned Find(uint16_t* cum, unsigned n, uint32_t targetValue)
    {
        const __m128i target = _mm_set1_epi16((short)targetValue);
        const __m128i increment = _mm_set1_epi16(MODEL_INCREMENT);
        __m128i above = _mm_setzero_si128();
        for (unsigned k = 0; k < n; k += 8) {
            __m128i* p = (__m128i*)(cum + k);
            __m128i v = _mm_load_si128(p);
            __m128i gt = _mm_cmpgt_epi16(v, target);
            _mm_store_si128(p, _mm_add_epi16(v, _mm_and_si128(gt, increment)));
            above = _mm_sub_epi16(above, gt);
        }
        above = _mm_add_epi16(above, _mm_srli_si128(above, 8));
        above = _mm_add_epi16(above, _mm_srli_si128(above, 4));
        above = _mm_add_epi16(above, _mm_srli_si128(above, 2));
        return VectorResult(cum, (unsigned)_mm_cvtsi128_si32(above) & 0xFFFF);
    }

    static ALWAYS_INLINE unsigned FindWithBounds(uint16_t* cum, unsigned n, uint32_t, uint32_t,
                                                 uint32_t target, uint32_t* symHigh,
                                                 uint32_t* symLow)
    {
        return BoundsAfter(cum, Find(cum, n, target), symHigh, symLow);
    }
};
#endif

#if defined(__AVX2__)
// All 64 entries of the room are compared, whatever n (those from n on hold 0, never above
// the target and never changed), so that nothing waits on a loop. Two vectors of
// comparisons at a time are packed into one of bytes (the lanes interleave, which does not
// change the count) and counted with one bit per entry; the same comparisons choose the
// entries that get the increment. Every comparison is made and counted before any entry is
// stored, so that the symbol's bounds are loaded from the entries as they were: loaded
// out of the 32-byte stores just made, they came later.
struct Avx2Search {
    static ALWAYS_INLINE unsigned FindWithBounds(uint16_t* cum, unsigned, uint32_t, uint32_t,
                                                 uint32_t targetValue, uint32_t* symHigh,
                                                 uint32_t* symLow)
    {
        const __m256i target = _mm256_set1_epi16((short)targetValue);
        const __m256i increment = _mm256_set1_epi16(MODEL_INCREMENT);
        __m256i* p = (__m256i*)cum;
        __m256i v0 = _mm256_load_si256(p), v1 = _mm256_load_si256(p + 1);
        __m256i v2 = _mm256_load_si256(p + 2), v3 = _mm256_load_si256(p + 3);
        __m256i gt0 = _mm256_cmpgt_epi16(v0, target), gt1 = _mm256_cmpgt_epi16(v1, target);
        __m256i gt2 = _mm256_cmpgt_epi16(v2, target), gt3 = _mm256_cmpgt_epi16(v3, target);
        size_t above = (unsigned)__builtin_popcount(
                           (uint32_t)_mm256_movemask_epi8(_mm256_packs_epi16(gt0, gt1))) +
                       (unsigned)__builtin_popcount(
                           (uint32_t)_mm256_movemask_epi8(_mm256_packs_epi16(gt2, gt3)));
        // Entry above - 1, its address taking the subtraction along.
        size_t i = 0;
        if (__builtin_expect(above != 0, 1)) {
            *symHigh = cum[above - 1];
            *symLow = cum[above];
            i = above - 1;
        } else {
            *symHigh = cum[0];
            *symLow = cum[1];
        }
        _mm256_store_si256(p, _mm256_add_epi16(v0, _mm256_and_si256(gt0, increment)));
        _mm256_store_si256(p + 1, _mm256_add_epi16(v1, _mm256_and_si256(gt1, increment)));
        _mm256_store_si256(p + 2, _mm256_add_epi16(v2, _mm256_and_si256(gt2, increment)));
        _mm256_store_si256(p + 3, _mm256_add_epi16(v3, _mm256_and_si256(gt3, increment)));
        if (above == 0)
            cum[0] = (uint16_t)(cum[0] + MODEL_INCREMENT);
        return (unsigned)i;
    }
};
static_assert(MODEL_ENTRY_ROOM >= 64, "the 64 entries compared lie within the room");
#endif

// Decodes the members' symbols into the window until `*remaining` bytes have been produced
// (or a match runs past them), writing the window out on the way. Returns SUCCESS, or the
// code that stopped it early.
template <class Search>
uint16_t MemberLoop(int32_t* remainingInOut)
{
    Engine* g = &g_engine;
    ArchiveInput* in = &g->in;
    const int64_t keep = (int64_t)g->windowSize - LONGEST_MATCH;
    int32_t remaining = *remainingInOut;
    int64_t threshold = remaining - keep;
    uint8_t* const win = g->window;
    const uint32_t mask = g->windowSize - 1;
    uint32_t pos = g->position;

    // The decoder's registers live in locals for the length of the loop and go back to
    // the engine's state around every call that may look at them.
    uint32_t low = g->low, high = g->high, code = in->code;
    uint64_t bits = in->bits;
    unsigned avail = in->avail;
    const uint8_t* p = in->buffer + in->readPos;
    uint32_t count = in->count;

    auto save = [&]() ALWAYS_INLINE {
        g->low = (uint16_t)low;
        g->high = (uint16_t)high;
        in->code = (uint16_t)code;
        in->bits = bits;
        in->avail = avail;
        in->readPos = (uint32_t)(p - in->buffer);
        in->count = count;
        g->position = pos;
    };
    auto load = [&]() ALWAYS_INLINE {
        code = in->code;
        bits = in->bits;
        avail = in->avail;
        p = in->buffer + in->readPos;
        count = in->count;
    };
    // Tops the bit buffer up to at least 57 untaken bits when the input buffer holds 8
    // bytes more: one unaligned load, whole bytes counted as taken, no branch on how many.
    // The bits below the untaken ones then hold the start of the next byte, which the next
    // top-up (or the byte-wise one) puts in the same place again, so they never differ
    // from zeros in a way anything reads: every shift out of `bits` takes from the untaken
    // bits only. `avail` is 1 to 64 here: the load goes in with two shifts, so that a
    // full buffer takes in nothing.
    auto topUp = [&]() ALWAYS_INLINE {
        if (__builtin_expect(count >= 8, 1)) {
            bits |= (LoadBigEndian64(p) >> 1) >> (avail - 1);
            unsigned take = (64 - avail) >> 3;
            p += take;
            count -= take;
            avail += take << 3;
        } else {
            while (avail <= 56 && count > 0) {
                bits |= (uint64_t)*p++ << (56 - avail);
                avail += 8;
                count--;
            }
        }
    };
    // Called when the last untaken bit is gone: the next bytes come from the buffer, or
    // else the input reads on (which may switch volumes or fail) right now. Out of line
    // and through the engine's state, so that the registers above stay registers.
    auto refill = [&]() ALWAYS_INLINE {
        save();
        InputFetch(in);
        load();
    };
    auto takeBit = [&]() ALWAYS_INLINE -> uint32_t {
        uint32_t bit = (uint32_t)(bits >> 63);
        bits <<= 1;
        if (__builtin_expect(--avail == 0, 0))
            refill();
        return bit;
    };
    auto readBits = [&](unsigned n) ALWAYS_INLINE -> uint32_t {
        if (__builtin_expect(n < avail, 1)) {
            uint32_t v = (uint32_t)((bits >> 1) >> (63 - n));  // 0 for n = 0
            bits <<= n;
            avail -= n;
            return v;
        }
        uint32_t v = 0;
        while (n--)
            v = v << 1 | takeBit();
        return v;
    };
    // The range is the one before the last normalisation shifted left by it (the shift
    // doubles high - low + 1, the middle case's steps keep it), so the vector searches'
    // target, scaled / range, is (scaled >> lastShift) / narrowed, both known before the
    // shift is: narrowed's reciprocal is worked out while the normalisation runs, and the
    // target needs a multiplication after `scaled` rather than a division. That holds for
    // registers in their usual order (code - low below range, which makes scaled below
    // total * range: the quotient is below the total, under 2^12, as ReciprocalOfRange
    // needs, and is the target as it stands); the others take the division.
    unsigned lastShift = 0;
    uint64_t perNarrowed = ReciprocalOfRange(((high - low) & 0xFFFF) + 1);
    auto decodeWith = [&](AdaptiveModel* m, auto find) ALWAYS_INLINE -> uint32_t {
        topUp();
        uint16_t* cum = m->cum;
        uint32_t total = cum[0];
        uint32_t range = ((high - low) & 0xFFFF) + 1;
        // Started early, this division's latency hides behind the search below.
        uint64_t perTotal = ReciprocalOfTotal(1.0 / (double)total);
        uint32_t scaled = (code - low + 1) * total - 1;
        // range * c / total is c * (range * perTotal) >> 40: the same product, with its
        // first factor ready before the search ends.
        uint64_t rangePerTotal = range * perTotal;
        uint32_t target;
        if (__builtin_expect(code - low < range, 1))
            target = (uint32_t)(((uint64_t)(scaled >> lastShift) * perNarrowed) >> 44);
        else
            target = VectorTarget(scaled / range);
        uint32_t symHigh, symLow;
        unsigned i = find(cum, m->n, scaled, range, target, &symHigh, &symLow);
        uint32_t symbol = m->sym[i];
        high = (low + (uint32_t)((symHigh * rangePerTotal) >> 40) - 1) & 0xFFFF;
        low = (low + (uint32_t)((symLow * rangePerTotal) >> 40)) & 0xFFFF;
        perNarrowed = ReciprocalOfRange(((high - low) & 0xFFFF) + 1);
        // Normalisation shifts out first the leading bits on which low and high agree,
        // up to the highest bit p where they differ (clear in low, set in high, as low is
        // below high), then the steps of the middle case: bit 14 set in low and clear in
        // high, again and again, that is the run of bits below p set in low and clear in
        // high. So the whole shift is the count of the first bits and the run of ones at
        // the top of those below p, which one shift by the first count brings to the top:
        // two counts of leading bits one after the other, the second on a word ready one
        // shift after the first. The middle steps together clear the top bit of low, set
        // the top bit of high and flip the code bit that ends on top; bit p of low, clear,
        // ends on top when there are none, and the last step's set bit when there are
        // some. With enough bits at hand, all of it is one shift without a branch. (The
        // interval holds at least 4 values after every symbol, so low and high always
        // differ; without the processor's own count, which is defined for 0, the `| 1`
        // only keeps the count defined, a step more on the chain.)
#if defined(__LZCNT__)
        unsigned agree = _lzcnt_u32(low ^ high);  // 16 + those bits
#else
        unsigned agree = (unsigned)__builtin_clz((low ^ high) | 1);
#endif
        uint32_t belowP = ((low & ~high) << 1) << agree;
        unsigned shift = agree - 16 + (unsigned)__builtin_clz(~belowP);  // 0 to 15
        lastShift = shift;
        if (__builtin_expect(shift < avail, 1)) {
            uint32_t shiftedLow = low << shift;
            uint32_t top = shiftedLow & 0x8000;
            low = shiftedLow & 0x7FFF;
            // high's ones shifted in come from below it, and what leaves the top of the
            // 32 bits is what the 16-bit register loses.
            high = ((((high << 16) | 0xFFFF) << shift) >> 16) | 0x8000;
            // The code register above the next untaken bits, put together before the shift
            // is known, so that only two shifts follow it.
            uint64_t codeAndNext = (uint64_t)code << 48 | bits >> 16;
            code = (uint32_t)((codeAndNext << shift) >> 48) ^ top;
            bits <<= shift;
            avail -= shift;
        } else {
            // Near the end of the bits at hand: the rule itself, a bit at a time, so that
            // the input reads on at the same point.
            for (;;) {
                if ((low ^ high) & 0x8000) {
                    if (!(low & 0x4000) || (high & 0x4000))
                        break;
                    code ^= 0x4000;
                    low &= 0x3FFF;
                    high |= 0x4000;
                }
                low = (low << 1) & 0xFFFF;
                high = ((high << 1) | 1) & 0xFFFF;
                code = ((code << 1) | takeBit()) & 0xFFFF;
            }
        }
        if (cum[0] > MODEL_RESCALE_ABOVE)
            ModelRescale(m);
        return symbol;
    };

    auto decode = [&](AdaptiveModel* m) ALWAYS_INLINE {
        return decodeWith(m, [](uint16_t* cum, unsigned n, uint32_t scaled, uint32_t range,
                                uint32_t target, uint32_t* symHigh,
                                uint32_t* symLow) ALWAYS_INLINE {
            return Search::FindWithBounds(cum, n, scaled, range, target, symHigh, symLow);
        });
    };

    AdaptiveModel* models = g->models;
    const CodingTables& t = g_tables;
    uint16_t countdown = g_yieldCountdown;
    uint16_t result = SUCCESS;
    while (remaining > 0) {
        if (--countdown == 0) {
            save();
            if (!g->yieldProc()) {
                result = ABORTED_BY_YIELD;
                break;
            }
            countdown = YIELD_EVERY;
        }
        uint32_t selector =
            decodeWith(&models[MODEL_SELECTOR],
                       [](uint16_t* cum, unsigned n, uint32_t scaled, uint32_t range, uint32_t,
                          uint32_t* symHigh, uint32_t* symLow) ALWAYS_INLINE {
                           return ScalarSearch::FindSmall(cum, n, scaled, range, symHigh, symLow);
                       });
        if (selector < 4) {
            remaining--;
            win[pos] = (uint8_t)decode(&models[MODEL_LITERAL0 + selector]);
            pos = (pos + 1) & mask;
        } else {
            uint32_t length;
            AdaptiveModel* positions;
            if (selector == 4) {
                length = 3;
                positions = &models[MODEL_POS3];
            } else if (selector == 5) {
                length = 4;
                positions = &models[MODEL_POS4];
            } else {
                uint32_t s = decode(&models[MODEL_LENGTH]);
                length = t.lengthBase[s] + readBits(t.lengthExtra[s]) + MIN_LONG_MATCH;
                positions = &models[MODEL_POS5];
            }
            remaining -= (int32_t)length;
            uint32_t slot = decode(positions);
            uint32_t dist = t.slotBase[slot] + readBits(t.slotExtra[slot]) + 1;
            CopyMatch(win, mask, pos, dist, length);
        }
        if (remaining <= threshold) {
            save();
            if (in->error != SUCCESS) {
                result = in->error;
                break;
            }
            if (!WindowFlush()) {
                result = CANTWRITEIT;
                break;
            }
            threshold = remaining - keep;
        }
    }
    g_yieldCountdown = countdown;
    save();
    *remainingInOut = remaining;
    return result;
}

}  // namespace
