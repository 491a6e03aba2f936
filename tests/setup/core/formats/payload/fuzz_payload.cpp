// Fuzz target: any bytes as a payload file, then every operation on every member.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "setup/core/formats/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps parallel fuzzing processes from sharing one file, and the static builds
    // the name once per process.
    static const std::string path = "/tmp/fuzz_payload_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    PayloadReader reader;
    if (PayloadOpen(&reader, path.c_str())) {
        // 65535 bytes is the largest length a uint16_t read count can ask for, so any count below
        // fits the buffer.
        static uint8_t buf[65535];
        for (int i = 0; i < PayloadCount(&reader); i++) {
            const PayloadEntry* e = PayloadEntryAt(&reader, i);
            PayloadExists(&reader, e->name);
            PayloadGetSize(&reader, e->name);
            uint16_t attr, date, time;
            PayloadGetAttributes(&reader, e->name, &attr);
            int h = PayloadOpenMember(&reader, e->name);
            PayloadGetDosTime(&reader, h, &date, &time);
            PayloadGetTime(&reader, h);
            // i * 4099 mod 65536 gives each member a different read size; a zero becomes 1 so
            // every read asks for at least one byte.
            uint16_t count = (uint16_t)(i * 4099 % 65536);
            while (PayloadRead(&reader, buf, count ? count : 1, nullptr) > 0) {
            }
            PayloadCloseMember(&reader, h);
        }
        // An index one past the last handle goes through the handle check.
        PayloadGetTime(&reader, PayloadCount(&reader) + 1);
        PayloadClose(&reader);
    }
    std::remove(path.c_str());
    return 0;
}
