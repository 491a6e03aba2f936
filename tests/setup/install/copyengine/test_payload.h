// Payload files for the copy engine's tests: the signature once as a stand-in program
// image, then a real payload written by the payload writer, packed members imploded.
#pragma once

#include <string>
#include <vector>

#include "setup/core/formats/dos_time.h"
#include "setup/core/formats/payload_writer.h"
#include "tests/codec/codec_util.h"

struct TestMember {
    std::string name;  // member name, upper-case 8.3
    Bytes data;        // the installed bytes
    bool packed;       // store an implode stream of data
    uint16_t attributes;
    uint16_t dosDate, dosTime;
};

constexpr uint16_t DosDate(int year, int month, int day)
{
    return (uint16_t)((year - 1980) << 9 | month << 5 | day);
}
constexpr uint16_t DosTime(int hour, int minute, int second)
{
    return (uint16_t)(hour << 11 | minute << 5 | second / 2);
}

inline Bytes PatternBytes(size_t size, unsigned seed)
{
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        b[i] = (uint8_t)((i % 61 < 40) ? 'a' + (i % 23) : x >> 24);  // some repeats, some noise
    }
    return b;
}

// 1 when the file was written.
inline int WriteTestPayload(const char* path, const std::vector<TestMember>& members)
{
    std::vector<PayloadEntry> entries(members.size());
    std::vector<Bytes> stored(members.size());
    for (size_t i = 0; i < members.size(); i++) {
        const TestMember& m = members[i];
        stored[i] = m.packed ? ImplodeBytes(m.data, IMPLODE_BINARY, 4096) : m.data;
        PayloadEntry& e = entries[i];
        e = PayloadEntry{};
        e.size = (uint32_t)stored[i].size();
        snprintf(e.name, sizeof e.name, "%s", m.name.c_str());
        e.attributes = m.attributes;
        e.dosDate = m.dosDate;
        e.dosTime = m.dosTime;
        e.time = DosTimeToSeconds(m.dosDate, m.dosTime);
    }
    PortHandle out = PortCreate(path);
    if (out == PORT_NO_HANDLE)
        return 0;
    int ok = PortWrite(out, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE) == PAYLOAD_SIGNATURE_SIZE &&
             PayloadWriteDirectory(out, entries.data(), (int)entries.size());
    for (size_t i = 0; ok && i < stored.size(); i++)
        ok = PortWrite(out, stored[i].data(), (uint32_t)stored[i].size()) ==
                 (int32_t)stored[i].size() &&
             PayloadWriteSeparator(out);
    return PortClose(out) && ok;
}
