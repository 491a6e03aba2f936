// Fuzz target: any bytes as an implode stream. The first byte sets how many bytes each
// read hands over, so short and odd reads are covered; the work area ends where its
// allocation ends, so that the sanitizer sees any access past it, and starts unaligned.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codec/explode.h"

volatile uint8_t g_sink;

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t chunk;
    size_t written;
    uint8_t checksum;
};

unsigned Read(uint8_t* buffer, unsigned size, void* context)
{
    Input* in = static_cast<Input*>(context);
    size_t n = in->size < size ? in->size : size;
    if (n > in->chunk)
        n = in->chunk;
    std::memcpy(buffer, in->data, n);
    in->data += n;
    in->size -= n;
    return (unsigned)n;
}

unsigned Write(const uint8_t* buffer, unsigned size, void* context)
{
    Input* in = static_cast<Input*>(context);
    for (unsigned i = 0; i < size; i++)
        in->checksum ^= buffer[i];  // every byte handed out is read, so it must lie in bounds
    in->written += size;
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Input in{data + 1, size - 1, (size_t)(data[0] % 16 == 0 ? 4096 : data[0] % 16), 0, 0};
    uint8_t* work = static_cast<uint8_t*>(std::malloc(EXPLODE_WORK_SIZE + 1));
    int result = Explode(Read, Write, work + 1, &in);
    std::free(work);
    if (result < EXPLODE_OK || result > EXPLODE_ABORTED)
        std::abort();
    g_sink = in.checksum;
    return 0;
}
