// The member loop: selector, literal and match symbols into the sliding window, written
// out in large pieces with the member checksum, and the checksum test at the member's end.
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"

#if defined(__GNUC__)
#define ALWAYS_INLINE __attribute__((always_inline))
#else
#define ALWAYS_INLINE
#endif

static constexpr CodingTables MakeTables()
{
    CodingTables t{};
    const uint8_t lengthExtra[LENGTH_SYMBOLS] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    uint32_t base = 0;
    for (int s = 0; s < LENGTH_SYMBOLS; s++) {
        t.lengthExtra[s] = lengthExtra[s];
        t.lengthBase[s] = (uint16_t)base;
        base += 1u << lengthExtra[s];
    }
    base = 0;
    for (int s = 0; s < POSITION_SLOTS; s++) {
        t.slotExtra[s] = (uint8_t)(s < 4 ? 0 : s / 2 - 1);
        t.slotBase[s] = base;
        base += 1u << t.slotExtra[s];
    }
    return t;
}

const CodingTables g_tables = MakeTables();
uint16_t g_yieldCountdown = 2048;

constexpr int LONGEST_MATCH = 259;
// The window is written out once W - 259 bytes have gathered, so that a symbol never
// overwrites bytes still waiting. A smaller window can't hold one symbol's output: a
// match as long as the window would wrap onto its own first byte, the write-out would
// see no bytes waiting, and the member would end short yet could still check out.
constexpr uint32_t SMALLEST_DECODABLE_WINDOW = LONGEST_MATCH + 1;
// Larger windows can't be addressed with the 32-bit offsets of the format. A fuzz build
// sets a lower cap so that no input makes it allocate and clear a window of a gigabyte;
// such archives then fail as a refused allocation does.
#ifdef ENGINE_FUZZ_WINDOW_BITS
constexpr unsigned MAX_WINDOW_BITS = ENGINE_FUZZ_WINDOW_BITS;
#else
constexpr unsigned MAX_WINDOW_BITS = 30;
#endif

// What the member being decoded writes to, and how far it has been written out.
struct MemberOutput {
    PortHandle file;
    uint16_t kind;
    const char* name;
    uint16_t checksum;
    uint32_t flushStart;
};
static MemberOutput s_out;

// Each byte ends up rotated by the number of bytes that follow it, so within runs of 16
// bytes the bytes in the same lane can be combined first and rotated once.
uint16_t MemberChecksumUpdate(uint16_t checksum, const uint8_t* data, uint32_t n)
{
    uint32_t c = checksum;
    uint32_t blocks = n / 16;
    if (blocks) {
        uint64_t lo = 0, hi = 0;
        for (uint32_t b = 0; b < blocks; b++) {
            uint64_t w0, w1;
            memcpy(&w0, data + 16 * b, 8);
            memcpy(&w1, data + 16 * b + 8, 8);
            lo ^= w0;
            hi ^= w1;
        }
        uint8_t lanes[16];
        memcpy(lanes, &lo, 8);
        memcpy(lanes + 8, &hi, 8);
        for (int j = 0; j < 16; j++) {
            unsigned r = (16 - j) & 15;
            uint32_t x = lanes[j];
            c ^= ((x << r) | (x >> (16 - r))) & 0xFFFF;
        }
        data += 16 * blocks;
        n -= 16 * blocks;
    }
    for (uint32_t i = 0; i < n; i++) {
        c ^= data[i];
        c = ((c << 1) | (c >> 15)) & 0xFFFF;
    }
    return (uint16_t)c;
}

uint16_t WindowSetUp(void)
{
    Engine* g = &g_engine;
    g->position = 0;
    g->window = nullptr;
    g->windowSize = 0;
    if (g->windowBits > MAX_WINDOW_BITS)
        return OUTOFMEMORY;
    g->windowSize = 1u << g->windowBits;
    // Cleared, so that a match reaching back before the first byte of the archive yields
    // zeros rather than whatever the memory held before.
    g->window = (uint8_t*)calloc(g->windowSize, 1);
    return g->window ? SUCCESS : OUTOFMEMORY;
}

void WindowRelease(void)
{
    free(g_engine.window);
    g_engine.window = nullptr;
}

static bool WritePiece(uint32_t offset, uint32_t n)
{
    const uint8_t* data = g_engine.window + offset;
    if (n == 0)
        return true;
    if (s_out.file != PORT_NO_HANDLE && PortWrite(s_out.file, data, n) != (int32_t)n)
        return false;
    s_out.checksum = MemberChecksumUpdate(s_out.checksum, data, n);
    return true;
}

static bool FlushWindow(void)
{
    Engine* g = &g_engine;
    uint32_t start = s_out.flushStart, pos = g->position;
    if (pos == start)
        return true;
    g->statusProc(s_out.kind, s_out.name);
    bool ok = pos > start ? WritePiece(start, pos - start)
                          : WritePiece(start, g->windowSize - start) && WritePiece(0, pos);
    s_out.flushStart = pos;
    return ok;
}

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

// x / total rounded down, for x below 2^28 and total below 2^12, through the reciprocal:
// the quotient's fraction is 0 or at least 2^-12 from the next integer, while the
// rounding errors stay below 2^-23, so the small bias gives the exact result.
static inline uint32_t QuotientByTotal(uint32_t x, double perTotal)
{
    return (uint32_t)((double)x * perTotal + 0x1p-20);
}

static inline void CopyMatch(uint8_t* win, uint32_t mask, uint32_t& pos, uint32_t dist, uint32_t n)
{
    uint32_t src = (pos - dist) & mask;
    uint32_t size = mask + 1;
    if (pos + n <= size && src + n <= size) {
        if (src > pos || pos - src >= n) {
            if (n <= 8) {
                for (uint32_t k = 0; k < n; k++)
                    win[pos + k] = win[src + k];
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

uint16_t DecodeMember(PortHandle file, int32_t size, uint16_t kind, const char* name)
{
    Engine* g = &g_engine;
    ArchiveInput* in = &g->in;
    if (!g->yieldProc())
        return ABORTED_BY_YIELD;
    if (size > 0 && g->windowSize < SMALLEST_DECODABLE_WINDOW)
        return CORRUPTFILE;  // no encoder makes such an archive
    s_out.file = file;
    s_out.kind = kind;
    s_out.name = name;
    s_out.checksum = 0;
    s_out.flushStart = g->position;

    const int64_t keep = (int64_t)g->windowSize - LONGEST_MATCH;
    int32_t remaining = size;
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
    auto topUp = [&]() ALWAYS_INLINE {
        unsigned take = (64 - avail) >> 3;  // whole bytes that fit
        if (take == 0)
            return;
        if (count >= 8) {
            uint64_t w = LoadBigEndian64(p);
            if (take < 8)
                w >>= 64 - 8 * take;
            bits |= w << (64 - avail - 8 * take);
            avail += 8 * take;
            p += take;
            count -= take;
        } else {
            while (avail <= 56 && count > 0) {
                bits |= (uint64_t)*p++ << (56 - avail);
                avail += 8;
                count--;
            }
        }
    };
    // Called when the last untaken bit is gone: the next bytes come from the buffer, or
    // else the input reads on (which may switch volumes or fail) right now.
    auto refill = [&]() {
        if (count > 0) {
            topUp();
        } else {
            save();
            InputFetch(in);
            load();
        }
    };
    auto takeBit = [&]() ALWAYS_INLINE -> uint32_t {
        uint32_t bit = (uint32_t)(bits >> 63);
        bits <<= 1;
        if (--avail == 0)
            refill();
        return bit;
    };
    auto readBits = [&](unsigned n) ALWAYS_INLINE -> uint32_t {
        if (n < avail) {
            if (n == 0)
                return 0;
            uint32_t v = (uint32_t)(bits >> (64 - n));
            bits <<= n;
            avail -= n;
            return v;
        }
        uint32_t v = 0;
        while (n--)
            v = v << 1 | takeBit();
        return v;
    };
    auto decode = [&](AdaptiveModel* m) ALWAYS_INLINE -> uint32_t {
        if (avail < 48 && count > 0)
            topUp();
        ModelEntry* e = m->e;
        uint32_t total = e[0].cum;
        uint32_t range = ((high - low) & 0xFFFF) + 1;
        // Started early, this division's latency hides behind the search below.
        double perTotal = 1.0 / (double)total;
        uint32_t scaled = (code - low + 1) * total - 1;
        ModelEntry* it = e;
        ModelEntry* last = e + m->n - 1;
        if (scaled < total * range) {
            // cum > scaled / range (rounded down) exactly when cum * range > scaled.
            while (it < last && it[1].cum * range > scaled) {
                it->cum = (uint16_t)(it->cum + MODEL_INCREMENT);
                it++;
            }
        } else {
            // Registers out of their usual order (never from a real stream): the plain rule.
            uint32_t target = (scaled / range) & 0xFFFF;
            while (it < last && it[1].cum > target) {
                it->cum = (uint16_t)(it->cum + MODEL_INCREMENT);
                it++;
            }
        }
        uint32_t symHigh = it[0].cum, symLow = it[1].cum;
        uint32_t symbol = it->sym;
        it->cum = (uint16_t)(it->cum + MODEL_INCREMENT);
        high = (low + QuotientByTotal(range * symHigh, perTotal) - 1) & 0xFFFF;
        low = (low + QuotientByTotal(range * symLow, perTotal)) & 0xFFFF;
        for (;;) {
            uint32_t same = low ^ high;
            if (!(same & 0x8000)) {
                // All the leading bits on which low and high agree go out in one shift.
                unsigned k = (unsigned)__builtin_clz((same << 16) | 0x8000);
                if (k < avail) {
                    code = ((code << k) | (uint32_t)(bits >> (64 - k))) & 0xFFFF;
                    bits <<= k;
                    avail -= k;
                    low = (low << k) & 0xFFFF;
                    high = ((high << k) | ((1u << k) - 1)) & 0xFFFF;
                    continue;
                }
            } else if ((low & 0x4000) && !(high & 0x4000)) {
                code ^= 0x4000;
                low &= 0x3FFF;
                high |= 0x4000;
            } else {
                break;
            }
            low = (low << 1) & 0xFFFF;
            high = ((high << 1) | 1) & 0xFFFF;
            code = ((code << 1) | takeBit()) & 0xFFFF;
        }
        if (e[0].cum > MODEL_RESCALE_ABOVE)
            ModelRescale(m);
        return symbol;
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
            countdown = 2048;
        }
        uint32_t selector = decode(&models[MODEL_SELECTOR]);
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
            if (!FlushWindow()) {
                result = CANTWRITEIT;
                break;
            }
            threshold = remaining - keep;
        }
    }
    g_yieldCountdown = countdown;
    save();
    if (result != SUCCESS)
        return result;
    if (remaining < 0)
        return CORRUPTFILE;
    if (!FlushWindow())
        return CANTWRITEIT;
    return InputReadBits(16) == s_out.checksum ? SUCCESS : CHECKSUM_FAILURE;
}
