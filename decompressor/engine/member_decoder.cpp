// The member loop: selector, literal and match symbols into the sliding window, written
// out in large pieces with the member checksum, and the checksum test at the member's end.
#include <cstdlib>
#include <cstring>

#include "decompressor/engine/member_loop.h"

#if defined(MVENGINE_HAVE_AVX2)
#include <cpuid.h>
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
uint16_t g_yieldCountdown = YIELD_EVERY;

// The window is written out once W - LONGEST_MATCH bytes have gathered, so that a symbol
// never overwrites bytes still waiting. A smaller window can't hold one symbol's output: a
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
    ArchiveSinkProc sink;  // instead of the file when set
    void* sinkContext;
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
    if (s_out.sink ? !s_out.sink(s_out.sinkContext, data, n)
                   : s_out.file != PORT_NO_HANDLE && PortWrite(s_out.file, data, n) != (int32_t)n)
        return false;
    s_out.checksum = MemberChecksumUpdate(s_out.checksum, data, n);
    return true;
}

bool WindowFlush(void)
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

// The member loop of each path: member_decoder_avx2.cpp builds its own.
uint16_t MemberLoopAvx2(int32_t* remaining);
static uint16_t MemberLoopScalar(int32_t* remaining) { return MemberLoop<ScalarSearch>(remaining); }
#if defined(__SSE2__)
static uint16_t MemberLoopSse2(int32_t* remaining) { return MemberLoop<Sse2Search>(remaining); }
#endif

#if defined(MVENGINE_HAVE_AVX2)
// LZCNT is asked of the processor directly: not every compiler's feature test knows it.
static bool CpuHasAvx2(void)
{
    unsigned a, b, c, d;
    bool lzcnt = __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & bit_LZCNT);
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && lzcnt &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
#endif

bool DecodePathAvailable(DecodePath path)
{
    switch (path) {
    case DECODE_PATH_SCALAR: return true;
    case DECODE_PATH_SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case DECODE_PATH_AVX2:
#if defined(MVENGINE_HAVE_AVX2)
        return CpuHasAvx2();
#else
        return false;
#endif
    default: return false;
    }
}

DecodePath DecodePathFastest(void)
{
    for (int p = DECODE_PATH_COUNT - 1; p > DECODE_PATH_SCALAR; p--)
        if (DecodePathAvailable((DecodePath)p))
            return (DecodePath)p;
    return DECODE_PATH_SCALAR;
}

const char* DecodePathName(DecodePath path)
{
    static const char* const names[DECODE_PATH_COUNT] = {"scalar", "sse2", "avx2"};
    return path < DECODE_PATH_COUNT ? names[path] : "?";
}

struct DecodePathChoice {
    bool chosen;
    DecodePath path;
    uint16_t (*loop)(int32_t* remaining);
};
static DecodePathChoice s_path;

bool DecodeSetPath(DecodePath path)
{
    if (!DecodePathAvailable(path))
        return false;
    s_path.chosen = true;
    s_path.path = path;
    s_path.loop = MemberLoopScalar;
#if defined(__SSE2__)
    if (path == DECODE_PATH_SSE2)
        s_path.loop = MemberLoopSse2;
#endif
#if defined(MVENGINE_HAVE_AVX2)
    if (path == DECODE_PATH_AVX2)
        s_path.loop = MemberLoopAvx2;
#endif
    return true;
}

DecodePath DecodeGetPath(void)
{
    if (!s_path.chosen)
        DecodeSetPath(DecodePathFastest());
    return s_path.path;
}

static uint16_t DecodeInto(PortHandle file, ArchiveSinkProc sink, void* sinkContext, int32_t size,
                           uint16_t kind, const char* name)
{
    Engine* g = &g_engine;
    if (!g->yieldProc())
        return ABORTED_BY_YIELD;
    if (size > 0 && g->windowSize < SMALLEST_DECODABLE_WINDOW)
        return CORRUPTFILE;  // no encoder makes such an archive
    s_out.file = file;
    s_out.sink = sink;
    s_out.sinkContext = sinkContext;
    s_out.kind = kind;
    s_out.name = name;
    s_out.checksum = 0;
    s_out.flushStart = g->position;
    DecodeGetPath();
    int32_t remaining = size;
    uint16_t result = s_path.loop(&remaining);
    if (result != SUCCESS)
        return result;
    if (remaining < 0)
        return CORRUPTFILE;
    if (!WindowFlush())
        return CANTWRITEIT;
    return InputReadBits(16) == s_out.checksum ? SUCCESS : CHECKSUM_FAILURE;
}

uint16_t DecodeMember(PortHandle file, int32_t size, uint16_t kind, const char* name)
{
    return DecodeInto(file, nullptr, nullptr, size, kind, name);
}

uint16_t DecodeMemberToSink(ArchiveSinkProc sink, void* context, int32_t size, const char* name)
{
    return DecodeInto(PORT_NO_HANDLE, sink, context, size, STATUS_WRITING, name);
}
