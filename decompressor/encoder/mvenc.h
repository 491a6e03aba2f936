// Morvath archive encoder: the inverse of the engine's decoder. An arithmetic encoder that
// mirrors the decoder's registers and adaptive models, a match finder over one window that
// spans all members, the header and member table, and the split into volumes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "decompressor/engine/engine_internal.h"

struct MvMember {
    std::string name;  // stored name, Windows character set, backslash separators
    std::string comment;
    std::vector<uint8_t> data;
    uint16_t date = 0;  // DOS packing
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
constexpr uint32_t MV_MAX_MEMBERS = 0xFFFF;          // the header's 16-bit count
constexpr uint64_t MV_MAX_MEMBER_SIZE = 0x7FFFFFFF;  // the table's signed 32-bit size
constexpr unsigned MV_MAX_VOLUMES = 0xFFFF;          // a continuation's 16-bit number

// What the symbols of a stream cost, by kind (filled only when asked for: it takes a
// logarithm per symbol).
struct MvCodingStats {
    uint64_t literals = 0, matches = 0, matchBytes = 0, symbols = 0;
    double literalBits = 0, matchBits = 0;  // selector symbols included
    uint64_t rawMatchBits = 0;              // the extra bits of lengths and distances
    // The same by kind of match: 3 bytes, 4 bytes, 5 and more.
    struct Kind {
        uint64_t count = 0, bytes = 0, rawBits = 0;
        double symbolBits = 0;  // selector, position slot and length symbols
    } kind[3];
    // Matches whose distance is one of the last four matches' distances, and their bits.
    uint64_t repeats = 0;
    double repeatBits = 0;
    uint32_t recent[4] = {};
};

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
    // Whole bytes of the stream that are final; the caller may take them away.
    std::vector<uint8_t>& Output() { return out_; }

    // Lower level, for crafting streams: one symbol of a model, raw bits.
    void Symbol(int model, unsigned symbol);
    void Raw(uint32_t value, unsigned count);
    // Longest distance that the position model of the given selector can express.
    uint32_t MaxDistance(int positionModel) const;
    // What a symbol of the given frequency costs in a model of the given total, in
    // 1/PRICE_ONE bits; the models as they stand, for pricing.
    static constexpr uint32_t PRICE_ONE = 64;
    static uint32_t PriceOf(uint32_t total, uint32_t frequency);
    const AdaptiveModel* Models() const { return models_; }
    unsigned SlotOf(int positionModel, uint32_t distance) const;
    static unsigned LengthSymbol(uint32_t length);  // of a length from 5
    void CountInto(MvCodingStats* stats) { stats_ = stats; }

private:
    void EmitArith(unsigned bit);
    double Bits(int model, unsigned symbol) const;
    void PutBit(unsigned bit);
    void IndexModel(int model);

    struct RawGroup {
        uint64_t position;  // arithmetic bits that precede the group
        uint32_t value;
        unsigned count;
    };
    AdaptiveModel models_[MODEL_COUNT];
    uint32_t low_ = 0, high_ = 0xFFFF;
    uint64_t follow_ = 0, shifts_ = 0, emitted_ = 0;
    static constexpr uint64_t NO_RAW = ~0ull;
    std::deque<RawGroup> raw_;
    uint64_t nextRaw_ = NO_RAW;          // position of the first queued group
    uint8_t entryOf_[MODEL_COUNT][256];  // each model's entry index of a symbol
    std::vector<uint8_t> out_;
    uint32_t acc_ = 0;
    unsigned accBits_ = 0;
    uint64_t totalBits_ = 0;
    MvCodingStats* stats_ = nullptr;
};

// The header and member table.
std::vector<uint8_t> MvWriteHeader(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
                                   uint8_t major = 0, uint8_t minor = 92);

uint16_t MvChecksum(const uint8_t* data, size_t n, uint16_t start = 0);

// Checks a member table before anything is written: counts, sizes and string lengths
// that the format can hold. False with a message naming the first fault.
bool MvCheckEntries(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
                    std::string* error);

struct MvMatchFinder;

// How the encoder chooses its symbols. Every setting writes a stream that the decoder
// reads; they differ in size and speed. The defaults are the everyday fast setting.
struct MvEncoderOptions {
    int maxChain = 48;         // hash-chain candidates looked at per position
    uint32_t goodEnough = 96;  // a match this long ends the search (and is taken at once)
    uint32_t minLength = 3;    // shorter matches are not used
    uint32_t maxLength = 259;  // longer matches are cut to this (at least 3)
    bool lazy = true;          // a longer match one byte on wins over this one
    // Matches and literals chosen over blocks of the input by their price under the
    // models' current frequencies (the cheapest path through each block).
    bool optimal = false;
    // Binary trees instead of hash chains: every matching length's nearest distance, for
    // the price of a tree search at every position; maxChain bounds the search's depth.
    bool tree = false;
    static MvEncoderOptions Best();
};

// The coded stream of an archive, fed with the members' data in pieces of any size, in
// member-table order. Memory is bounded by the window: the input is held only as far
// back as a match can reach. Coded bytes gather in Output(), for the caller to take.
class MvEncoder {
public:
    explicit MvEncoder(unsigned windowBits, const MvEncoderOptions& options = MvEncoderOptions());
    ~MvEncoder();
    void BeginMember(uint64_t size);
    void Write(const uint8_t* data, size_t n);  // at most the member's bytes in all
    void EndMember();                           // after exactly size bytes
    void Finish();                              // after the last member
    std::vector<uint8_t>& Output() { return writer_.Output(); }
    void CountInto(MvCodingStats* stats) { writer_.CountInto(stats); }

private:
    void Code(bool memberComplete);
    void CodeOptimal(uint64_t stop, uint64_t limit);
    struct Parse;

    MvEncoderOptions options_;
    MvStreamWriter writer_;
    std::unique_ptr<MvMatchFinder> finder_;
    std::unique_ptr<Parse> parse_;
    uint64_t pos_ = 0;        // stream offset of the next byte to code
    uint64_t memberEnd_ = 0;  // stream offset where the member's data end
    uint64_t received_ = 0;   // stream bytes written so far
    uint16_t checksum_ = 0;
    uint32_t misses_ = 0;  // positions in a row without a match of 4 bytes or more
};

// A whole archive in memory; false with a message when a member can't be stored.
bool MvEncodeArchive(const std::vector<MvMember>& members, unsigned windowBits,
                     std::vector<uint8_t>* archive, std::string* error,
                     const MvEncoderOptions& options = MvEncoderOptions(),
                     MvCodingStats* stats = nullptr);

// Where the volumes of a set go: one volume after another, each opened before its bytes.
class MvVolumeSink {
public:
    virtual ~MvVolumeSink() = default;
    virtual bool StartVolume(unsigned number, std::string* error) = 0;
    virtual bool Put(const uint8_t* data, size_t n, std::string* error) = 0;
};

// Cuts the archive's bytes into volumes of volumeSize bytes (0: one volume) as they come;
// each continuation volume starts with its 16-bit number. A set that would need more
// volumes than those numbers can count is refused when the first byte beyond it comes.
class MvVolumeSplitter {
public:
    MvVolumeSplitter(uint64_t volumeSize, MvVolumeSink* sink) : size_(volumeSize), sink_(sink) {}
    bool Write(const uint8_t* data, size_t n, std::string* error);
    unsigned Volumes() const { return volume_; }
    uint64_t Bytes() const { return bytes_; }  // all volumes, their numbers included

private:
    uint64_t size_;
    MvVolumeSink* sink_;
    unsigned volume_ = 0;
    uint64_t room_ = 0;  // bytes left in the volume in use
    uint64_t bytes_ = 0;
};

// Volumes that a set of at least `minimumBytes` archive bytes needs at the least.
uint64_t MvMinimumVolumes(uint64_t minimumBytes, uint64_t volumeSize);

// The archive's bytes cut into volumes of volumeSize bytes (at least 3); empty when the
// set would need more than MV_MAX_VOLUMES volumes.
std::vector<std::vector<uint8_t>> MvSplitVolumes(const std::vector<uint8_t>& archive,
                                                 uint32_t volumeSize);

// Name of volume n (n >= 2) after the first volume's path: the extension (the text after
// the first "." of the file name) becomes n with at least three digits.
std::string MvVolumePath(const std::string& firstPath, unsigned volume);
