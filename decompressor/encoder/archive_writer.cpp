// Whole archives: header, member table, the members' data through a match finder, and
// volumes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decompressor/encoder/mvenc.h"

uint16_t MvChecksum(const uint8_t* data, size_t n, uint16_t start)
{
    uint32_t c = start;
    for (size_t i = 0; i < n; i++) {
        c ^= data[i];
        c = ((c << 1) | (c >> 15)) & 0xFFFF;
    }
    return (uint16_t)c;
}

static void PutCountedString(std::vector<uint8_t>& out, const std::string& s)
{
    size_t n = s.size();
    if (n < 128) {
        out.push_back((uint8_t)n);
    } else {
        out.push_back((uint8_t)(128 + (n >> 8)));
        out.push_back((uint8_t)n);
    }
    out.insert(out.end(), s.begin(), s.end());
}

static void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

std::vector<uint8_t> MvWriteHeader(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
                                   uint8_t major, uint8_t minor)
{
    std::vector<uint8_t> out = {'Z', 'T', major, minor};
    Put16(out, (uint32_t)entries.size());
    out.push_back((uint8_t)windowBits);
    out.push_back(0);
    for (const MvHeaderEntry& e : entries) {
        PutCountedString(out, e.name);
        PutCountedString(out, e.comment);
        Put16(out, (uint32_t)e.size);
        Put16(out, (uint32_t)e.size >> 16);
        Put16(out, e.time);
        Put16(out, e.date);
    }
    return out;
}

bool MvCheckEntries(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
                    std::string* error)
{
    if (windowBits < MV_MIN_WINDOW_BITS || windowBits > MV_MAX_WINDOW_BITS) {
        *error = "window bits must lie from 10 to 21";
        return false;
    }
    if (entries.size() > MV_MAX_MEMBERS) {
        *error = std::to_string(entries.size()) + " members: an archive holds at most 65,535";
        return false;
    }
    for (const MvHeaderEntry& e : entries) {
        if (e.name.size() > MV_COUNTED_STRING_MAX || e.comment.size() > MV_COUNTED_STRING_MAX) {
            *error = e.name.substr(0, 64) + ": name or comment longer than 32,767 bytes";
            return false;
        }
        if (e.size < 0) {
            *error = e.name + ": larger than a member can be (2 GiB - 1 bytes)";
            return false;
        }
    }
    return true;
}

// Hash chains over a sliding buffer of the stream: every position is linked to the
// previous one with the same three leading bytes, as far back as the window reaches.
// Positions are stream offsets; the buffer holds the window behind the coding position
// and the input not yet coded.
struct MvMatchFinder {
    static constexpr unsigned HASH_BITS = 17;
    static constexpr uint32_t MAX_MATCH = 259;
    // What the lazy step looks at beyond the coding position: a match one byte on.
    static constexpr uint32_t LOOKAHEAD = MAX_MATCH + 1;
    static constexpr size_t MIN_INPUT_ROOM = 256 << 10;
    static constexpr uint64_t NONE = ~0ull;

    uint32_t windowMask;
    uint32_t max3, max4, max5;
    int maxChain;
    uint32_t goodEnough, minLength, maxLength;
    std::vector<uint8_t> buffer;
    uint64_t base = 0;  // stream offset of buffer[0]
    size_t filled = 0;
    std::vector<uint64_t> head, prev;
    uint64_t inserted = 0;

    uint64_t End() const { return base + filled; }
    const uint8_t* At(uint64_t pos) const { return buffer.data() + (pos - base); }

    static uint32_t Hash(const uint8_t* p)
    {
        uint32_t v = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }

    // Room for more input: history older than the window behind `coding` is dropped.
    size_t MakeRoom(uint64_t coding)
    {
        uint64_t keep = coding > windowMask + 1 ? coding - (windowMask + 1) : 0;
        if (buffer.size() - filled < MIN_INPUT_ROOM / 2 && keep > base) {
            size_t drop = (size_t)(keep - base);
            std::memmove(buffer.data(), buffer.data() + drop, filled - drop);
            filled -= drop;
            base = keep;
        }
        return buffer.size() - filled;
    }

    void Append(const uint8_t* data, size_t n)
    {
        std::memcpy(buffer.data() + filled, data, n);
        filled += n;
    }

    void InsertUpTo(uint64_t end)
    {
        for (; inserted < end && inserted + 3 <= End(); inserted++) {
            uint32_t h = Hash(At(inserted));
            prev[inserted & windowMask] = head[h];
            head[h] = inserted;
        }
    }

    // Length usable at distance d of n equal bytes: the short forms reach less far than
    // the long one.
    uint32_t Usable(uint32_t n, uint64_t d) const
    {
        uint32_t usable = n >= 5 ? n : n == 4 && d <= max4 ? 4 : n >= 3 && d <= max3 ? 3 : 0;
        return usable >= minLength ? usable : 0;
    }

    // Walks the chain at pos, nearest first, and calls found(length, distance) for every
    // candidate longer than all before it (length 3 and 4 only within their reach), until
    // one reaches goodEnough or the longest possible. Lengths go up to limit - pos.
    template <class Found>
    void Walk(uint64_t pos, uint64_t limit, Found found)
    {
        uint32_t maxLen = (uint32_t)std::min<uint64_t>({limit - pos, MAX_MATCH, maxLength});
        if (maxLen < 3)
            return;
        InsertUpTo(pos);
        const uint8_t* b = At(pos);
        uint32_t best = 0;
        uint64_t cand = head[Hash(b)];
        for (int chain = 0; chain < maxChain && cand != NONE && cand < pos && cand >= base;
             chain++) {
            uint64_t d = pos - cand;
            if (d > max5)
                break;
            const uint8_t* a = At(cand);
            if (best < 3 || a[best] == b[best]) {
                uint32_t n = 0;
                while (n < maxLen && a[n] == b[n])
                    n++;
                uint32_t usable = Usable(n, d);
                if (usable > best) {
                    best = usable;
                    found(usable, (uint32_t)d);
                    if (usable >= goodEnough || usable == maxLen)
                        break;
                }
            }
            uint64_t next = prev[cand & windowMask];
            if (next == NONE || next >= cand)
                break;
            cand = next;
        }
    }

    // The longest usable match at pos, not running past limit; length 0 when none.
    void Find(uint64_t pos, uint64_t limit, uint32_t* length, uint32_t* distance)
    {
        *length = 0;
        Walk(pos, limit, [&](uint32_t n, uint32_t d) {
            *length = n;
            *distance = d;
        });
    }
};

MvEncoderOptions MvEncoderOptions::Best()
{
    MvEncoderOptions o;
    o.maxChain = 128;
    o.goodEnough = 192;
    o.lazy = false;
    o.optimal = true;
    return o;
}

MvEncoder::MvEncoder(unsigned windowBits, const MvEncoderOptions& options)
    : options_(options), writer_(windowBits), finder_(new MvMatchFinder)
{
    MvMatchFinder& f = *finder_;
    f.maxChain = std::max(1, options.maxChain);
    f.goodEnough = std::max<uint32_t>(3, options.goodEnough);
    f.minLength = std::max<uint32_t>(3, options.minLength);
    f.maxLength = std::max<uint32_t>(3, options.maxLength);
    f.windowMask = (1u << windowBits) - 1;
    f.max3 = writer_.MaxDistance(MODEL_POS3);
    f.max4 = writer_.MaxDistance(MODEL_POS4);
    f.max5 = writer_.MaxDistance(MODEL_POS5);
    f.buffer.resize((size_t)f.windowMask + 1 + MvMatchFinder::MIN_INPUT_ROOM);
    f.head.assign(1u << MvMatchFinder::HASH_BITS, MvMatchFinder::NONE);
    f.prev.assign((size_t)f.windowMask + 1, MvMatchFinder::NONE);
}

MvEncoder::~MvEncoder() = default;

void MvEncoder::BeginMember(uint64_t size)
{
    memberEnd_ = received_ + size;
    checksum_ = 0;
}

void MvEncoder::Write(const uint8_t* data, size_t n)
{
    n = (size_t)std::min<uint64_t>(n, memberEnd_ - received_);
    while (n > 0) {
        size_t room = finder_->MakeRoom(pos_);
        size_t piece = std::min(n, room);
        finder_->Append(data, piece);
        checksum_ = MvChecksum(data, piece, checksum_);
        received_ += piece;
        data += piece;
        n -= piece;
        Code(received_ == memberEnd_);
    }
}

void MvEncoder::EndMember()
{
    Code(true);
    writer_.Checksum(checksum_);
}

void MvEncoder::Finish()
{
    std::vector<uint8_t> rest = writer_.Finish();
    writer_.Output() = std::move(rest);
}

// After this many positions without a match the data look incompressible: the search
// then runs only at every few positions, the more rarely the longer the stretch, and
// resumes at every position after the first match found. A 3-byte match near by turns up
// in random data every few thousand bytes.
constexpr uint32_t SKIP_AFTER = 256, SKIP_SHIFT = 5, MAX_SKIP = 16, NOT_BY_CHANCE = 4;

// Codes what the input allows: up to the member's end once all of it is in, otherwise as
// far as the lazy step still sees a whole match ahead.
void MvEncoder::Code(bool memberComplete)
{
    MvMatchFinder& f = *finder_;
    uint64_t stop = memberComplete                       ? memberEnd_
                    : f.End() > MvMatchFinder::LOOKAHEAD ? f.End() - MvMatchFinder::LOOKAHEAD
                                                         : 0;
    uint64_t limit = std::min(memberEnd_, f.End());  // a match never reads past the input
    if (options_.optimal) {
        CodeOptimal(stop, limit);
        return;
    }
    uint32_t len = 0, dist = 0;
    while (pos_ < stop) {
        if (misses_ >= SKIP_AFTER) {
            uint32_t skip = std::min(MAX_SKIP, (misses_ - SKIP_AFTER) >> SKIP_SHIFT);
            for (uint32_t k = 0; k < skip && pos_ < stop; k++, misses_++)
                writer_.Literal(*f.At(pos_++));
            if (pos_ >= stop)
                break;
        }
        f.Find(pos_, limit, &len, &dist);
        if (len < 3) {
            misses_++;
            writer_.Literal(*f.At(pos_++));
            continue;
        }
        if (len >= NOT_BY_CHANCE)
            misses_ = 0;
        // One step of lazy matching: a longer match one byte on wins over this one.
        while (options_.lazy && len < f.goodEnough && pos_ + 1 < limit) {
            uint32_t nextLen = 0, nextDist = 0;
            f.Find(pos_ + 1, limit, &nextLen, &nextDist);
            if (nextLen <= len)
                break;
            writer_.Literal(*f.At(pos_++));
            len = nextLen;
            dist = nextDist;
        }
        writer_.Match(len, dist);
        pos_ += len;
    }
}

// The cheapest path through a block of positions: every position is reached by a literal
// from the one before or by a match from an earlier one, and each step costs what its
// symbols cost under the models' frequencies at the block's start (they change little
// within a block). A match that reaches goodEnough is taken as it is and ends the block.
struct MvEncoder::Parse {
    static constexpr uint32_t BLOCK = 4096;
    static constexpr uint32_t INFINITE = ~0u;
    uint32_t literal[256];
    uint32_t selector[7];
    uint32_t length[MvMatchFinder::MAX_MATCH + 1];  // from 5: length symbol and extra bits
    uint32_t slot[3][POSITION_SLOTS];               // slot symbol and extra bits, by model
    struct Node {
        uint32_t cost;
        uint32_t length;  // of the step that reaches this position (1: a literal)
        uint32_t distance;
    };
    Node node[BLOCK + 1];
    struct Step {
        uint32_t length, distance;
    };
    std::vector<Step> path;

    void TakePrices(const MvStreamWriter& w)
    {
        for (unsigned s = 0; s < 7; s++)
            selector[s] = w.Price(MODEL_SELECTOR, s);
        for (unsigned b = 0; b < 256; b++)
            literal[b] = selector[b >> 6] + w.Price(MODEL_LITERAL0 + (b >> 6), b);
        uint32_t symbolPrice[LENGTH_SYMBOLS];
        for (unsigned s = 0; s < LENGTH_SYMBOLS; s++)
            symbolPrice[s] =
                w.Price(MODEL_LENGTH, s) + g_tables.lengthExtra[s] * MvStreamWriter::PRICE_ONE;
        for (uint32_t n = MIN_LONG_MATCH; n <= MvMatchFinder::MAX_MATCH; n++)
            length[n] = symbolPrice[MvStreamWriter::LengthSymbol(n)];
        const int models[3] = {MODEL_POS3, MODEL_POS4, MODEL_POS5};
        for (int k = 0; k < 3; k++)
            for (unsigned s = 0; s < POSITION_SLOTS; s++)
                slot[k][s] =
                    w.Price(models[k], s) + g_tables.slotExtra[s] * MvStreamWriter::PRICE_ONE;
    }
};

void MvEncoder::CodeOptimal(uint64_t stop, uint64_t limit)
{
    MvMatchFinder& f = *finder_;
    if (!parse_)
        parse_.reset(new Parse);
    Parse& p = *parse_;
    const int positionModels[3] = {MODEL_POS3, MODEL_POS4, MODEL_POS5};
    while (pos_ < stop) {
        p.TakePrices(writer_);
        uint64_t start = pos_;
        uint32_t n = (uint32_t)std::min<uint64_t>(stop - start, Parse::BLOCK);
        for (uint32_t k = 1; k <= n; k++)
            p.node[k].cost = Parse::INFINITE;
        p.node[0].cost = 0;
        uint32_t longLength = 0, longDistance = 0, skip = 0;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t here = p.node[k].cost;  // every position is reached: literals
            const uint64_t at = start + k;
            uint32_t c = here + p.literal[*f.At(at)];
            if (c < p.node[k + 1].cost)
                p.node[k + 1] = {c, 1, 0};
            if (skip) {  // incompressible so far: no search here
                skip--;
                misses_++;
                continue;
            }
            uint32_t shorter = 2;  // lengths up to this one are priced already
            f.Walk(at, limit, [&](uint32_t len, uint32_t dist) {
                if (len >= f.goodEnough) {
                    longLength = len;
                    longDistance = dist;
                }
                // The short forms have their own position models and reach less far.
                uint32_t far = here + p.slot[2][writer_.SlotOf(MODEL_POS5, dist)];
                uint32_t m = shorter + 1;
                for (; m < 5 && m <= len && k + m <= n; m++) {
                    if (dist > (m == 3 ? f.max3 : f.max4))
                        continue;
                    int model = (int)m - 3;
                    uint32_t price = here + p.selector[m + 1] +
                                     p.slot[model][writer_.SlotOf(positionModels[model], dist)];
                    if (price < p.node[k + m].cost)
                        p.node[k + m] = {price, m, dist};
                }
                for (; m <= len && k + m <= n; m++) {
                    uint32_t price = far + p.selector[6] + p.length[m];
                    if (price < p.node[k + m].cost)
                        p.node[k + m] = {price, m, dist};
                }
                shorter = len;
            });
            if (shorter >= NOT_BY_CHANCE) {
                misses_ = 0;
            } else if (++misses_ >= SKIP_AFTER) {
                skip = std::min(MAX_SKIP, (misses_ - SKIP_AFTER) >> SKIP_SHIFT);
            }
            if (longLength) {
                n = k;
                break;
            }
        }
        p.path.clear();
        for (uint32_t k = n; k > 0; k -= p.node[k].length)
            p.path.push_back({p.node[k].length, p.node[k].distance});
        for (size_t i = p.path.size(); i-- > 0;) {
            const Parse::Step& step = p.path[i];
            if (step.length == 1)
                writer_.Literal(*f.At(pos_));
            else
                writer_.Match(step.length, step.distance);
            pos_ += step.length;
        }
        if (longLength) {
            writer_.Match(longLength, longDistance);
            pos_ += longLength;
        }
    }
}

bool MvEncodeArchive(const std::vector<MvMember>& members, unsigned windowBits,
                     std::vector<uint8_t>* archive, std::string* error,
                     const MvEncoderOptions& options, MvCodingStats* stats)
{
    std::vector<MvHeaderEntry> entries;
    for (const MvMember& m : members)
        entries.push_back({m.name, m.comment,
                           m.data.size() > MV_MAX_MEMBER_SIZE ? -1 : (int32_t)m.data.size(), m.date,
                           m.time});
    if (!MvCheckEntries(entries, windowBits, error))
        return false;
    *archive = MvWriteHeader(entries, windowBits);
    MvEncoder encoder(windowBits, options);
    encoder.CountInto(stats);
    for (const MvMember& m : members) {
        encoder.BeginMember(m.data.size());
        encoder.Write(m.data.data(), m.data.size());
        encoder.EndMember();
    }
    encoder.Finish();
    std::vector<uint8_t>& stream = encoder.Output();
    archive->insert(archive->end(), stream.begin(), stream.end());
    return true;
}

bool MvVolumeSplitter::Write(const uint8_t* data, size_t n, std::string* error)
{
    while (n > 0) {
        if (volume_ == 0 || (size_ && room_ == 0)) {
            if (volume_ == MV_MAX_VOLUMES) {
                *error = "the set needs more than 65,535 volumes, more than the format can "
                         "number; choose a larger volume size";
                return false;
            }
            volume_++;
            if (!sink_->StartVolume(volume_, error))
                return false;
            room_ = size_;
            if (volume_ > 1) {
                std::vector<uint8_t> number;
                Put16(number, volume_);
                if (!sink_->Put(number.data(), number.size(), error))
                    return false;
                room_ -= number.size();
                bytes_ += number.size();
            }
        }
        size_t piece = size_ ? (size_t)std::min<uint64_t>(n, room_) : n;
        if (!sink_->Put(data, piece, error))
            return false;
        room_ -= size_ ? piece : 0;
        bytes_ += piece;
        data += piece;
        n -= piece;
    }
    return true;
}

uint64_t MvMinimumVolumes(uint64_t minimumBytes, uint64_t volumeSize)
{
    if (volumeSize == 0 || minimumBytes <= volumeSize)
        return 1;
    return 1 + (minimumBytes - volumeSize + volumeSize - 3) / (volumeSize - 2);
}

std::vector<std::vector<uint8_t>> MvSplitVolumes(const std::vector<uint8_t>& archive,
                                                 uint32_t volumeSize)
{
    struct Memory : MvVolumeSink {
        std::vector<std::vector<uint8_t>> volumes;
        bool StartVolume(unsigned, std::string*) override
        {
            volumes.emplace_back();
            return true;
        }
        bool Put(const uint8_t* data, size_t n, std::string*) override
        {
            volumes.back().insert(volumes.back().end(), data, data + n);
            return true;
        }
    } memory;
    MvVolumeSplitter splitter(volumeSize, &memory);
    std::string error;
    if (archive.empty())
        memory.volumes.emplace_back();
    else if (!splitter.Write(archive.data(), archive.size(), &error))
        memory.volumes.clear();
    return memory.volumes;
}

std::string MvVolumePath(const std::string& firstPath, unsigned volume)
{
    size_t name = firstPath.find_last_of("/\\");
    name = name == std::string::npos ? 0 : name + 1;
    size_t dot = firstPath.find('.', name);
    char digits[16];
    snprintf(digits, sizeof digits, ".%.3u", volume);
    return firstPath.substr(0, dot) + digits;
}
