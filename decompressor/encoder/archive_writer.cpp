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
// previous one with the same three leading bytes, as far back as the window reaches (or,
// for the densest setting, binary trees over the same buffer).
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

    // The binary trees of the densest setting, one per hash of three bytes, instead of the
    // chains: each position is the root of its tree when inserted, the positions before it
    // sorted below it by the bytes that follow them, so that a search meets, for every
    // length, the nearest position that matches that far, and rebuilds the tree as it goes.
    // Positions are held in 32 bits as offsets from `origin` plus one (0: none); the
    // offsets are moved down when they grow large.
    bool tree = false;
    std::vector<uint32_t> treeHead, son;  // son: the smaller and the larger subtree of each
    uint64_t origin = 0;
    uint64_t renormalizeAt = 0;  // offsets from origin that trigger a move

    uint64_t TreePosition(uint32_t v) const { return v ? origin + v - 1 : NONE; }
    uint32_t TreeValue(uint64_t pos) const { return (uint32_t)(pos - origin + 1); }

    void Renormalize(uint64_t pos)
    {
        uint64_t keep = pos > windowMask + 1 ? pos - (windowMask + 1) : 0;
        uint32_t delta = (uint32_t)(keep - origin);
        for (std::vector<uint32_t>* table : {&treeHead, &son})
            for (uint32_t& v : *table)
                v = v > delta ? v - delta : 0;
        origin = keep;
    }

    // Inserts pos into its tree and calls found(length, distance) for every usable match
    // longer than all before it, up to limit - pos; the tree is ordered by as much as the
    // input holds, up to the longest match.
    template <class Found>
    void TreeStep(uint64_t pos, uint64_t limit, Found found)
    {
        if (pos - origin >= renormalizeAt)
            Renormalize(pos);
        uint32_t compare = (uint32_t)std::min<uint64_t>(End() - pos, MAX_MATCH);
        uint32_t maxLen = (uint32_t)std::min<uint64_t>({limit - pos, MAX_MATCH, maxLength});
        const uint8_t* b = At(pos);
        uint32_t& top = treeHead[Hash(b)];
        uint64_t cand = TreePosition(top);
        top = TreeValue(pos);
        uint32_t* smaller = &son[2 * (pos & windowMask)];
        uint32_t* larger = smaller + 1;
        uint32_t smallerLen = 0, largerLen = 0, best = 0;
        for (int depth = 0; depth < maxChain && cand != NONE; depth++) {
            uint64_t d = pos - cand;
            if (d > windowMask || d > max5 || cand < base)
                break;
            const uint8_t* a = At(cand);
            uint32_t n = std::min(smallerLen, largerLen);
            while (n < compare && a[n] == b[n])
                n++;
            uint32_t usable = Usable(std::min(n, maxLen), d);
            if (usable > best) {
                best = usable;
                found(usable, (uint32_t)d);
            }
            uint32_t* pair = &son[2 * (cand & windowMask)];
            if (n == compare) {  // as far as compared the same: pos takes its place
                *smaller = pair[0];
                *larger = pair[1];
                return;
            }
            if (a[n] < b[n]) {
                *smaller = TreeValue(cand);
                smaller = pair + 1;
                smallerLen = n;
                cand = TreePosition(pair[1]);
            } else {
                *larger = TreeValue(cand);
                larger = pair;
                largerLen = n;
                cand = TreePosition(pair[0]);
            }
        }
        *smaller = 0;
        *larger = 0;
    }

    // Inserts the positions before end that are not in their trees yet.
    void TreeUpTo(uint64_t end)
    {
        for (; inserted < end && inserted + 3 <= End(); inserted++)
            TreeStep(inserted, End(), [](uint32_t, uint32_t) {});
    }

    // A position not searched for data that look incompressible: the trees leave it out
    // (a tree step costs as much as a search), the chains take it in.
    void Pass(uint64_t pos)
    {
        if (tree && inserted == pos)
            inserted++;
    }

    // Walks the chain at pos, nearest first, and calls found(length, distance) for every
    // candidate longer than all before it (length 3 and 4 only within their reach), until
    // one reaches goodEnough or the longest possible. Lengths go up to limit - pos. With
    // trees, searches pos's tree (its whole depth, past goodEnough) and inserts pos.
    template <class Found>
    void Walk(uint64_t pos, uint64_t limit, Found found)
    {
        uint32_t maxLen = (uint32_t)std::min<uint64_t>({limit - pos, MAX_MATCH, maxLength});
        if (maxLen < 3)
            return;
        if (tree) {
            TreeUpTo(pos);
            if (inserted == pos && pos + 3 <= End()) {
                TreeStep(pos, limit, found);
                inserted++;
            }
            return;
        }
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
    o.tree = true;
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
    f.tree = options.tree;
    if (f.tree) {
        f.treeHead.assign(1u << MvMatchFinder::HASH_BITS, 0);
        f.son.assign(2 * ((size_t)f.windowMask + 1), 0);
        f.renormalizeAt = std::max<uint64_t>(4 * (f.windowMask + 1), 1u << 19);
    } else {
        f.head.assign(1u << MvMatchFinder::HASH_BITS, MvMatchFinder::NONE);
        f.prev.assign((size_t)f.windowMask + 1, MvMatchFinder::NONE);
    }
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
// symbols cost under the models' frequencies. The block is parsed twice over the same
// matches: first with the frequencies at its start, then with those that the first path
// leaves at its end, since the models move quickly (a symbol's frequency grows by 8 in a
// total of at most 3800). A match that reaches goodEnough is taken as it is and ends the
// block.
struct MvEncoder::Parse {
    static constexpr uint32_t BLOCK = 4096;
    static constexpr int PASSES = 2;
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
    std::vector<Step> path;        // last step first
    std::vector<Step> candidates;  // the matches found at each position, longer and longer
    std::vector<uint32_t> first;   // each position's first candidate; one more at the end
    AdaptiveModel after[MODEL_COUNT];  // the models once the path's symbols are coded

    void TakePrices(const AdaptiveModel* models)
    {
        uint32_t price[MODEL_COUNT][256];
        for (int m = 0; m < MODEL_COUNT; m++) {
            const AdaptiveModel& a = models[m];
            for (int i = 0; i < a.n; i++)
                price[m][a.sym[i] & 0xFF] = MvStreamWriter::PriceOf(a.cum[0], a.cum[i] - a.cum[i + 1]);
        }
        for (unsigned s = 0; s < 7; s++)
            selector[s] = price[MODEL_SELECTOR][s];
        for (unsigned b = 0; b < 256; b++)
            literal[b] = selector[b >> 6] + price[MODEL_LITERAL0 + (b >> 6)][b];
        uint32_t symbolPrice[LENGTH_SYMBOLS];
        for (unsigned s = 0; s < LENGTH_SYMBOLS; s++)
            symbolPrice[s] =
                price[MODEL_LENGTH][s] + g_tables.lengthExtra[s] * MvStreamWriter::PRICE_ONE;
        for (uint32_t n = MIN_LONG_MATCH; n <= MvMatchFinder::MAX_MATCH; n++)
            length[n] = symbolPrice[MvStreamWriter::LengthSymbol(n)];
        for (int k = 0; k < 3; k++)
            for (unsigned s = 0; s < models[POSITION_MODELS[k]].n; s++)
                slot[k][s] = price[POSITION_MODELS[k]][s] +
                             g_tables.slotExtra[s] * MvStreamWriter::PRICE_ONE;
    }

    // A model's frequencies after one more of the symbol, as the coder leaves them.
    static void Count(AdaptiveModel* m, unsigned symbol)
    {
        int i = 0;
        while (i < m->n - 1 && (m->sym[i] & 0xFF) != symbol)
            i++;
        for (int k = 0; k <= i; k++)
            m->cum[k] = (uint16_t)(m->cum[k] + MODEL_INCREMENT);
        if (m->cum[0] > MODEL_RESCALE_ABOVE)
            ModelRescale(m);
    }

    // The models after the path from `data` on, starting from `models`.
    void CountPath(const AdaptiveModel* models, const uint8_t* data, const MvStreamWriter& w)
    {
        std::copy(models, models + MODEL_COUNT, after);
        for (size_t i = path.size(); i-- > 0;) {
            uint32_t n = path[i].length;
            if (n == 1) {
                Count(&after[MODEL_SELECTOR], *data >> 6);
                Count(&after[MODEL_LITERAL0 + (*data >> 6)], *data);
            } else {
                unsigned selector = n == 3 ? 4 : n == 4 ? 5 : 6;
                Count(&after[MODEL_SELECTOR], selector);
                if (selector == 6)
                    Count(&after[MODEL_LENGTH], MvStreamWriter::LengthSymbol(n));
                int model = POSITION_MODELS[selector - 4];
                Count(&after[model], w.SlotOf(model, path[i].distance));
            }
            data += n;
        }
    }

    // The cheapest path through the first n positions from `data` on, from their candidates.
    void Search(const uint8_t* data, uint32_t n, const MvMatchFinder& f, const MvStreamWriter& w)
    {
        for (uint32_t k = 1; k <= n; k++)
            node[k].cost = INFINITE;
        node[0].cost = 0;
        for (uint32_t k = 0; k < n; k++) {
            const uint32_t here = node[k].cost;  // every position is reached: literals
            uint32_t c = here + literal[data[k]];
            if (c < node[k + 1].cost)
                node[k + 1] = {c, 1, 0};
            uint32_t shorter = 2;  // lengths up to this one are priced already
            for (uint32_t i = first[k]; i < first[k + 1]; i++) {
                uint32_t len = candidates[i].length, dist = candidates[i].distance;
                // The short forms have their own position models and reach less far.
                uint32_t m = shorter + 1;
                for (; m < 5 && m <= len && k + m <= n; m++) {
                    if (dist > (m == 3 ? f.max3 : f.max4))
                        continue;
                    int model = (int)m - 3;
                    uint32_t price = here + selector[m + 1] +
                                     slot[model][w.SlotOf(POSITION_MODELS[model], dist)];
                    if (price < node[k + m].cost)
                        node[k + m] = {price, m, dist};
                }
                uint32_t far = here + selector[6] + slot[2][w.SlotOf(MODEL_POS5, dist)];
                for (; m <= len && k + m <= n; m++) {
                    uint32_t price = far + length[m];
                    if (price < node[k + m].cost)
                        node[k + m] = {price, m, dist};
                }
                shorter = len;
            }
        }
        path.clear();
        for (uint32_t k = n; k > 0; k -= node[k].length)
            path.push_back({node[k].length, node[k].distance});
    }

    static constexpr int POSITION_MODELS[3] = {MODEL_POS3, MODEL_POS4, MODEL_POS5};
};

void MvEncoder::CodeOptimal(uint64_t stop, uint64_t limit)
{
    MvMatchFinder& f = *finder_;
    if (!parse_)
        parse_.reset(new Parse);
    Parse& p = *parse_;
    while (pos_ < stop) {
        uint64_t start = pos_;
        uint32_t n = (uint32_t)std::min<uint64_t>(stop - start, Parse::BLOCK);
        uint32_t longLength = 0, longDistance = 0, skip = 0;
        p.candidates.clear();
        p.first.clear();
        for (uint32_t k = 0; k < n; k++) {
            p.first.push_back((uint32_t)p.candidates.size());
            if (skip) {  // incompressible so far: no search here
                skip--;
                misses_++;
                f.Pass(start + k);
                continue;
            }
            uint32_t longest = 0;
            f.Walk(start + k, limit, [&](uint32_t len, uint32_t dist) {
                if (len >= f.goodEnough) {
                    longLength = len;
                    longDistance = dist;
                }
                p.candidates.push_back({len, dist});
                longest = len;
            });
            if (longest >= NOT_BY_CHANCE) {
                misses_ = 0;
            } else if (++misses_ >= SKIP_AFTER) {
                skip = std::min(MAX_SKIP, (misses_ - SKIP_AFTER) >> SKIP_SHIFT);
            }
            if (longLength) {
                n = k;
                break;
            }
        }
        p.first.resize(n + 1);
        p.first[n] = (uint32_t)p.candidates.size();
        const uint8_t* data = f.At(start);
        p.TakePrices(writer_.Models());
        p.Search(data, n, f, writer_);
        for (int pass = 1; pass < Parse::PASSES; pass++) {
            p.CountPath(writer_.Models(), data, writer_);
            p.TakePrices(p.after);
            p.Search(data, n, f, writer_);
        }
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
