// In-memory helpers around the codec for the tests and the benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/explode.h"
#include "codec/implode.h"

using Bytes = std::vector<uint8_t>;

// Adapts a byte vector to the codec's read and write callbacks: reads advance pos through *in and
// writes append to out. Only the input's address is kept, so the vector must outlive the stream.
struct MemoryStream {
    explicit MemoryStream(const Bytes* input) : in(input) {}
    const Bytes* in;
    size_t pos = 0;
    // Lowering chunk caps each read at that many bytes, to drive the codec with short reads; at
    // the default of 1 GiB, reads are limited only by the caller's buffer and the bytes left.
    size_t chunk = 1 << 30;  // largest piece handed over per read
    Bytes out;
};

inline unsigned MemoryRead(uint8_t* buffer, unsigned size, void* context)
{
    auto* s = static_cast<MemoryStream*>(context);
    // Takes the smallest of the requested size, the chunk cap and the bytes left. For example,
    // size 4096, chunk 7 and 3 bytes left gives 3, and the result is 0 once pos reaches the end.
    size_t n = std::min({(size_t)size, s->chunk, s->in->size() - s->pos});
    std::memcpy(buffer, s->in->data() + s->pos, n);
    s->pos += n;
    return (unsigned)n;
}

inline unsigned MemoryWrite(const uint8_t* buffer, unsigned size, void* context)
{
    auto* s = static_cast<MemoryStream*>(context);
    // Takes every byte it is given, so the codec never sees a short write from this stream.
    s->out.insert(s->out.end(), buffer, buffer + size);
    return size;
}

// Returns whatever the encoder wrote and ignores Implode's result code, so callers check the
// output itself.
inline Bytes ImplodeBytes(const Bytes& in, int mode, unsigned dict, size_t chunk = 1 << 30)
{
    MemoryStream s{&in};
    s.chunk = chunk;
    Implode(MemoryRead, MemoryWrite, &s, mode, dict);
    return s.out;
}

inline int ExplodeBytes(const Bytes& in, Bytes* out, size_t chunk = 1 << 30)
{
    // Static, so one work area is shared by every call rather than allocated each time.
    static uint8_t work[EXPLODE_WORK_SIZE];
    MemoryStream s{&in};
    s.chunk = chunk;
    int result = Explode(MemoryRead, MemoryWrite, work, &s);
    *out = std::move(s.out);
    return result;
}

// Deterministic test data: prose-like text, structured binary, noise and long runs.
inline Bytes TextData(size_t n, uint32_t seed = 1)
{
    static const char* words[] = {
        "the",     "installer", "copies",    "each",    "file",      "from", "payload",
        "into",    "its",       "directory", "and",     "sets",      "date", "time",
        "Quorvin", "Reader",    "font",      "WIN.INI", "[windows]", "=",    "\r\n",
        "section", "of",        "a",         "with",    "12",        "1994", "setup"};
    Bytes b;
    while (b.size() < n) {
        // A linear congruential step; the word and the separator are taken from the higher bits,
        // because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245 + 12345;
        const char* w = words[(seed >> 16) % (sizeof words / sizeof *words)];
        b.insert(b.end(), w, w + std::strlen(w));
        b.push_back((seed >> 8) % 9 == 0 ? '.' : ' ');
    }
    // Words are appended whole, so the buffer overshoots n and is cut back to exactly n bytes.
    b.resize(n);
    return b;
}

inline Bytes BinaryData(size_t n, uint32_t seed = 2)
{
    Bytes b;
    uint32_t value = 0;
    while (b.size() < n) {
        seed = seed * 1103515245 + 12345;
        switch ((seed >> 16) % 4) {
        case 0:  // a table of growing little-endian words
            for (int i = 0; i < 64; i++, value += seed % 17)
                for (int k = 0; k < 4; k++)
                    b.push_back((uint8_t)(value >> (8 * k)));
            break;
        case 1:  // noise
            for (int i = 0; i < 100; i++) {
                seed = seed * 1103515245 + 12345;
                b.push_back((uint8_t)(seed >> 16));
            }
            break;
        case 2:  // a zero run
            b.insert(b.end(), (seed >> 8) % 700, 0);
            break;
        default:  // a repeat of something earlier
            // With 300 bytes or fewer nothing is added, and the loop draws again.
            if (b.size() > 300) {
                // from stays below size - 300, so the 200 copied bytes end at least 100 bytes
                // before the end. For example, with 1000 bytes, from < 700 and the copy ends by
                // 900.
                size_t from = (seed >> 4) % (b.size() - 300);
                Bytes copy(b.begin() + (long)from, b.begin() + (long)from + 200);
                b.insert(b.end(), copy.begin(), copy.end());
            }
        }
    }
    b.resize(n);
    return b;
}
