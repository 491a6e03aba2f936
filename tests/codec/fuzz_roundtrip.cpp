// Fuzz target: implode then explode gives the input back, for both modes and all three
// dictionaries. The first byte sets how many bytes each read hands over, on either side.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/explode.h"
#include "codec/implode.h"

namespace {

// One side of a round trip: data and size are the bytes still to be read, chunk caps each read,
// and out collects what is written.
struct Stream {
    const uint8_t* data;
    size_t size;
    size_t chunk;
    std::vector<uint8_t> out;
};

unsigned Read(uint8_t* buffer, unsigned size, void* context)
{
    Stream* s = static_cast<Stream*>(context);
    size_t n = s->size < size ? s->size : size;
    if (n > s->chunk)
        n = s->chunk;
    // memcpy is skipped on an empty read, since data can be null when an empty output vector is
    // read back.
    if (n)
        memcpy(buffer, s->data, n);
    s->data += n;
    s->size -= n;
    return (unsigned)n;
}

unsigned Write(const uint8_t* buffer, unsigned size, void* context)
{
    Stream* s = static_cast<Stream*>(context);
    s->out.insert(s->out.end(), buffer, buffer + size);
    return size;
}

void Check(bool condition, const char* what, int mode, unsigned dictionary)
{
    if (!condition) {
        // Prints the failing mode and dictionary before abort, so the fuzzer keeps the input.
        fprintf(stderr, "fuzz_roundtrip: %s (mode %d, dictionary %u)\n", what, mode, dictionary);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the read size only and is left out of the data. For example, 0x45 gives
    // 69 % 32 = 5 bytes per read, and any multiple of 32 gives 65536.
    size_t chunk = data[0] % 32 == 0 ? 65536 : data[0] % 32;
    data++;
    size--;
    // Static, so all six runs of an input reuse one work area.
    static uint8_t work[EXPLODE_WORK_SIZE];
    for (int mode : {IMPLODE_BINARY, IMPLODE_TEXT})
        for (unsigned dictionary : {1024u, 2048u, 4096u}) {
            Stream packed{data, size, chunk, {}};
            Check(Implode(Read, Write, &packed, mode, dictionary) == IMPLODE_OK, "implode failed",
                  mode, dictionary);
            // Decodes what implode wrote, reading it in the same chunk size.
            Stream unpacked{packed.out.data(), packed.out.size(), chunk, {}};
            Check(Explode(Read, Write, work, &unpacked) == EXPLODE_OK, "explode failed", mode,
                  dictionary);
            // With size 0 the memcmp is skipped, so the check is only that nothing came out.
            Check(unpacked.out.size() == size &&
                      (size == 0 || memcmp(unpacked.out.data(), data, size) == 0),
                  "explode did not give the imploded bytes back", mode, dictionary);
        }
    return 0;
}
