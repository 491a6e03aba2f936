// Morvath archive encoder: the inverse of the engine's decoder. An arithmetic encoder that
// mirrors the decoder's registers and adaptive models, a match finder over one window that
// spans all members, the header and member table, and the split into volumes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine_internal.h"

struct MvMember {
    std::string name;     // stored name, Windows character set, backslash separators
    std::string comment;
    std::vector<uint8_t> data;
    uint16_t date = 0;    // DOS packing
    uint16_t time = 0;
};

struct MvHeaderEntry {
    std::string name;
    std::string comment;
    int32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
};

constexpr unsigned MV_MIN_WINDOW_BITS = 10;
constexpr unsigned MV_MAX_WINDOW_BITS = 21;
constexpr uint32_t MV_COUNTED_STRING_MAX = 32767;

// Symbol-level writer of a coded stream. Raw bits go where the decoder takes them: it
// reads them while its code register runs 16 bits ahead of the arithmetic bits it has
// used, so they wait in a queue until the arithmetic output has caught up with that point.
class MvStreamWriter {
public:
    explicit MvStreamWriter(unsigned windowBits);
    void Literal(uint8_t byte);
    // length 3 (distance within the 3-byte slots), 4 or 5 to 259; distance from 1.
    void Match(uint32_t length, uint32_t distance);
    void Checksum(uint16_t checksum) { Raw(checksum, 16); }
    // Ends the arithmetic code and pads the stream so that the decoder, which fetches a
    // byte as soon as it has taken the last bit of the one before, never reads past it.
    // usedBits, when given, receives the count of stream bits before the padding.
    std::vector<uint8_t> Finish(uint64_t* usedBits = nullptr);

    // Lower level, for crafting streams: one symbol of a model, raw bits.
    void Symbol(int model, unsigned symbol);
    void Raw(uint32_t value, unsigned count);
    // Longest distance that the position model of the given selector can express.
    uint32_t MaxDistance(int positionModel) const;

private:
    void EmitArith(unsigned bit);
    void PutBit(unsigned bit);
    void Slot(int model, uint32_t distance);

    struct RawGroup {
        uint64_t position;  // arithmetic bits that precede the group
        uint32_t value;
        unsigned count;
    };
    AdaptiveModel models_[MODEL_COUNT];
    uint32_t low_ = 0, high_ = 0xFFFF;
    uint64_t follow_ = 0, shifts_ = 0, emitted_ = 0;
    std::deque<RawGroup> raw_;
    std::vector<uint8_t> out_;
    uint32_t acc_ = 0;
    unsigned accBits_ = 0;
    uint64_t totalBits_ = 0;
};

// The header and member table.
std::vector<uint8_t> MvWriteHeader(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
                                   uint8_t major = 0, uint8_t minor = 92);

uint16_t MvChecksum(const uint8_t* data, size_t n);

// A whole archive; false with a message when a member can't be stored.
bool MvEncodeArchive(const std::vector<MvMember>& members, unsigned windowBits,
                     std::vector<uint8_t>* archive, std::string* error);

// The archive's bytes cut into volumes of volumeSize bytes (at least 3); each
// continuation volume starts with its 16-bit number.
std::vector<std::vector<uint8_t>> MvSplitVolumes(const std::vector<uint8_t>& archive,
                                                 uint32_t volumeSize);

// Name of volume n (n >= 2) after the first volume's path: the extension (the text after
// the first "." of the file name) becomes n with at least three digits.
std::string MvVolumePath(const std::string& firstPath, unsigned volume);
