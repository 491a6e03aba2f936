// Fuzz target: the encoder, then the engine, gives every member back, for every window
// size the encoder makes, every way it can choose symbols and every volume size. The first
// byte picks the window bits (10 to 21) and the encoder setting, the next two the volume size (0
// for one volume, else 3 and up); the rest is cut into members, each a 16-bit length and its bytes.
// The archive goes into the in-memory file port as volumes and is extracted with its directories;
// each file must hold its member's bytes, every listed field must match, and no handle may stay
// open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decompressor/encoder/mvenc.h"
#include "decompressor/engine/archive.h"
#include "port/file_port.h"
#include "port/file_port_memory.h"
#include "tests/decompressor/engine/encoder_settings.h"

namespace {

const char kFirstVolume[] = "C:\\IN.MV";
const char kDestination[] = "C:\\OUT";
constexpr size_t kMaxMembers = 16;

void Check(bool condition, const char* what, unsigned bits, uint32_t volumeSize)
{
    if (!condition) {
        fprintf(stderr, "fuzz_roundtrip: %s (window bits %u, volume size %u)\n", what, bits,
                volumeSize);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    constexpr unsigned windows = MV_MAX_WINDOW_BITS - MV_MIN_WINDOW_BITS + 1;
    unsigned bits = MV_MIN_WINDOW_BITS + data[0] % windows;
    static const std::vector<EncoderSetting> settings = EncoderSettings();
    const MvEncoderOptions& options = settings[data[0] / windows % settings.size()].options;
    uint32_t volumeSize = (uint32_t)(data[1] | data[2] << 8);
    if (volumeSize != 0)
        volumeSize = 3 + volumeSize % 4096;
    data += 3;
    size -= 3;

    std::vector<MvMember> members;
    while (size > 0 && members.size() < kMaxMembers) {
        size_t n = size >= 2 ? (size_t)(data[0] | data[1] << 8) : 0;
        size_t skip = size >= 2 ? 2 : size;
        data += skip;
        size -= skip;
        if (n > size)
            n = size;
        MvMember m;
        unsigned i = (unsigned)members.size();
        m.name = (i % 3 ? "D" + std::to_string(i % 3) + "\\F" : "F") + std::to_string(i) + ".BIN";
        m.comment = std::string(i * 20, 'c');
        m.date = (uint16_t)((46 << 9) | (12 << 5) | (1 + i));
        m.time = (uint16_t)((7 << 11) | (i << 5));
        m.data.assign(data, data + n);
        data += n;
        size -= n;
        members.push_back(std::move(m));
    }

    std::vector<uint8_t> archive;
    std::string error;
    Check(MvEncodeArchive(members, bits, &archive, &error, options),
          "the encoder refused the members", bits, volumeSize);
    MemPortReset();
    PortMakeDirectory(kDestination);
    std::vector<std::vector<uint8_t>> volumes;
    if (volumeSize)
        volumes = MvSplitVolumes(archive, volumeSize);
    else
        volumes.push_back(archive);
    for (size_t v = 0; v < volumes.size(); v++) {
        std::string path = v == 0 ? kFirstVolume : MvVolumePath(kFirstVolume, (unsigned)v + 1);
        MemPortPutFile(path.c_str(), volumes[v].data(), volumes[v].size());
    }

    ArchiveOpen(kFirstVolume, nullptr, nullptr, nullptr);
    Check(ArchiveGetStatus() == SUCCESS, "the archive does not open", bits, volumeSize);
    Check(ArchiveGetMemberCount() == members.size(), "the member count differs", bits, volumeSize);
    for (size_t i = 0; i < members.size(); i++) {
        const MvMember& m = members[i];
        MemberInfo info;
        Check(ArchiveGetMember((int)i, &info) == SUCCESS && m.name == info.name &&
                  m.comment == std::string(info.comment, info.commentLength) &&
                  info.size == (int32_t)m.data.size() && info.date == m.date && info.time == m.time,
              "a listed member differs", bits, volumeSize);
        Check(ArchiveExtract((int)i, kDestination, 1) == SUCCESS, "a member did not extract", bits,
              volumeSize);
        std::string path = std::string(kDestination) + "\\" + m.name;
        const std::vector<uint8_t>* file = MemPortFile(path.c_str());
        Check(file && *file == m.data, "an extracted file differs from its member", bits,
              volumeSize);
        PortHandle h = PortOpenRead(path.c_str());
        uint16_t date = 0, time = 0;
        Check(PortGetDosTime(h, &date, &time) && date == m.date && time == m.time,
              "an extracted file lost its date and time", bits, volumeSize);
        PortClose(h);
    }
    ArchiveClose();
    Check(MemPortOpenHandles() == 0, "a handle was left open", bits, volumeSize);
    return 0;
}
