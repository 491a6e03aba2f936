// Whole archives: header, member table, the members' data through a match finder, and
// volumes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mvenc.h"

// Each byte is XORed into a 16-bit register, which is then rotated left by one bit, so byte order
// matters: bytes 0x01, 0x02 give 1, rotated to 2, then 2 XOR 2 = 0, rotated to 0.
uint16_t MvChecksum(const uint8_t* data, size_t n)
{
    uint32_t c = 0;
    for (size_t i = 0; i < n; i++) {
        c ^= data[i];
        c = ((c << 1) | (c >> 15)) & 0xFFFF;
    }
    return (uint16_t)c;
}

// Lengths below 128 take one byte; longer ones take two, the first being 128 plus the high bits
// and the second the low byte. For example, 300 gives 129 then 44. The 32767 limit keeps that
// first byte at most 255.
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

// Writes the low byte first. Only the low 16 bits of v are kept.
static void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

std::vector<uint8_t> MvWriteHeader(const std::vector<MvHeaderEntry>& entries, unsigned windowBits,
                                   uint8_t major, uint8_t minor)
{
    // The member count follows these four bytes. It is stored in 16 bits, so callers must keep it
    // at most 65535.
    std::vector<uint8_t> out = {'Z', 'T', major, minor};
    Put16(out, (uint32_t)entries.size());
    out.push_back((uint8_t)windowBits);
    out.push_back(0);
    for (const MvHeaderEntry& e : entries) {
        PutCountedString(out, e.name);
        PutCountedString(out, e.comment);
        // The size goes out as two 16-bit halves, low half first: 70000 gives 4464, then 1. Time
        // is written before date.
        Put16(out, (uint32_t)e.size);
        Put16(out, (uint32_t)e.size >> 16);
        Put16(out, e.time);
        Put16(out, e.date);
    }
    return out;
}

namespace {

// Hash chains over the whole input: every position is linked to the previous one with the
// same three leading bytes, as far back as the window reaches.
struct MatchFinder {
    // 2^17 hash buckets. Each Find tries at most MAX_CHAIN candidates. A match of GOOD_ENOUGH
    // bytes ends the search. NONE marks an empty bucket or link.
    static constexpr unsigned HASH_BITS = 17;
    static constexpr int MAX_CHAIN = 48;
    static constexpr uint32_t GOOD_ENOUGH = 96;
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    const uint8_t* data;
    size_t size;
    uint32_t windowMask;
    uint32_t max3, max4, max5;
    std::vector<uint32_t> head, prev;
    // Positions are entered in increasing order. Every position below this one is already in the
    // chains.
    size_t inserted = 0;

    static uint32_t Hash(const uint8_t* p)
    {
        uint32_t v = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }

    void InsertUpTo(size_t end)
    {
        // The last two bytes of the input never begin three bytes, so they are never entered. prev
        // is a ring of one window, so an entry is overwritten by the position one window later.
        for (; inserted < end && inserted + 3 <= size; inserted++) {
            uint32_t h = Hash(data + inserted);
            prev[inserted & windowMask] = head[h];
            head[h] = (uint32_t)inserted;
        }
    }

    // The longest usable match at pos, not running past limit; length 0 when none.
    void Find(size_t pos, size_t limit, uint32_t* length, uint32_t* distance)
    {
        *length = 0;
        // The limit keeps a match inside the current member. For example, with pos 100 and limit
        // 102, maxLen is 2 and no match is possible.
        size_t maxLen = std::min<size_t>(limit - pos, 259);
        if (maxLen < 3 || pos + 3 > size)
            return;
        // Only positions before pos are entered, so every candidate lies behind pos.
        InsertUpTo(pos);
        uint32_t cand = head[Hash(data + pos)];
        for (int chain = 0; chain < MAX_CHAIN && cand != NONE && cand < pos; chain++) {
            uint32_t d = (uint32_t)(pos - cand);
            // Chains run from nearer to farther positions. Once the longest reach is exceeded,
            // every later candidate is too far as well.
            if (d > max5)
                break;
            const uint8_t* a = data + cand;
            const uint8_t* b = data + pos;
            // A candidate that differs at the byte just past the best length so far cannot beat
            // it. The check is skipped until a usable match exists.
            if (a[*length] == b[*length] || *length < 3) {
                uint32_t n = 0;
                while (n < maxLen && a[n] == b[n])
                    n++;
                // The short forms reach less far than the long one.
                uint32_t usable = n >= 5 ? n : n == 4 && d <= max4 ? 4 : n >= 3 && d <= max3 ? 3 : 0;
                // Only a strictly longer match replaces the best, so of equal lengths the nearest
                // one is kept.
                if (usable > *length) {
                    *length = usable;
                    *distance = d;
                    if (usable >= GOOD_ENOUGH || usable == maxLen)
                        break;
                }
            }
            uint32_t next = prev[cand & windowMask];
            // A link that does not point backwards comes from a ring slot overwritten by a later
            // position, so the chain ends there.
            if (next == NONE || next >= cand)
                break;
            cand = next;
        }
    }
};

}  // namespace

bool MvEncodeArchive(const std::vector<MvMember>& members, unsigned windowBits,
                     std::vector<uint8_t>* archive, std::string* error)
{
    if (windowBits < MV_MIN_WINDOW_BITS || windowBits > MV_MAX_WINDOW_BITS) {
        *error = "window bits must lie from 10 to 21";
        return false;
    }
    if (members.size() > 0xFFFF) {
        *error = "an archive holds at most 65535 members";
        return false;
    }
    std::vector<MvHeaderEntry> entries;
    std::vector<uint8_t> all;
    for (const MvMember& m : members) {
        if (m.name.size() > MV_COUNTED_STRING_MAX || m.comment.size() > MV_COUNTED_STRING_MAX) {
            *error = "name or comment longer than 32767 bytes: " + m.name.substr(0, 64);
            return false;
        }
        if (m.data.size() > 0x7FFFFFFF) {
            *error = "member larger than 2 GB: " + m.name;
            return false;
        }
        entries.push_back({m.name, m.comment, (int32_t)m.data.size(), m.date, m.time});
        // All members are joined into one buffer, so a match may reach back into earlier members.
        all.insert(all.end(), m.data.begin(), m.data.end());
    }
    *archive = MvWriteHeader(entries, windowBits);

    MvStreamWriter w(windowBits);
    MatchFinder f;
    f.data = all.data();
    f.size = all.size();
    // For example, windowBits 16 gives mask 0xFFFF and a prev ring of 65536 entries.
    f.windowMask = (1u << windowBits) - 1;
    f.max3 = w.MaxDistance(MODEL_POS3);
    f.max4 = w.MaxDistance(MODEL_POS4);
    f.max5 = w.MaxDistance(MODEL_POS5);
    f.head.assign(1u << MatchFinder::HASH_BITS, MatchFinder::NONE);
    f.prev.assign(f.windowMask + 1, MatchFinder::NONE);

    size_t start = 0;
    for (const MvMember& m : members) {
        size_t end = start + m.data.size();
        size_t pos = start;
        uint32_t len = 0, dist = 0;
        f.Find(pos, end, &len, &dist);
        while (pos < end) {
            if (len < 3) {
                w.Literal(all[pos++]);
                f.Find(pos, end, &len, &dist);
                continue;
            }
            // One step of lazy matching: a longer match one byte on wins over this one.
            uint32_t nextLen = 0, nextDist = 0;
            // A match already GOOD_ENOUGH long is taken without looking one byte ahead.
            if (len < MatchFinder::GOOD_ENOUGH && pos + 1 < end)
                f.Find(pos + 1, end, &nextLen, &nextDist);
            if (nextLen > len) {
                w.Literal(all[pos++]);
                len = nextLen;
                dist = nextDist;
                continue;
            }
            w.Match(len, dist);
            // The positions skipped by the match are entered into the chains by the next Find,
            // through InsertUpTo.
            pos += len;
            f.Find(pos, end, &len, &dist);
        }
        // Each member's coded data is followed by the checksum of its uncompressed bytes.
        w.Checksum(MvChecksum(all.data() + start, m.data.size()));
        start = end;
    }
    std::vector<uint8_t> stream = w.Finish();
    archive->insert(archive->end(), stream.begin(), stream.end());
    return true;
}

std::vector<std::vector<uint8_t>> MvSplitVolumes(const std::vector<uint8_t>& archive,
                                                 uint32_t volumeSize)
{
    std::vector<std::vector<uint8_t>> volumes;
    // The first volume is the archive's opening bytes, carrying no number.
    size_t first = std::min<size_t>(archive.size(), volumeSize);
    volumes.emplace_back(archive.begin(), archive.begin() + (ptrdiff_t)first);
    for (size_t at = first; at < archive.size();) {
        // Each continuation volume carries its two-byte number plus volumeSize − 2 data bytes. For
        // example, 10 bytes split with volumeSize 4 give 4, then 2, 2 and 2, in volumes numbered
        // 2, 3 and 4.
        size_t n = std::min<size_t>(archive.size() - at, volumeSize - 2);
        std::vector<uint8_t> v;
        Put16(v, (uint32_t)volumes.size() + 1);
        v.insert(v.end(), archive.begin() + (ptrdiff_t)at, archive.begin() + (ptrdiff_t)(at + n));
        volumes.push_back(std::move(v));
        at += n;
    }
    return volumes;
}

std::string MvVolumePath(const std::string& firstPath, unsigned volume)
{
    size_t name = firstPath.find_last_of("/\\");
    name = name == std::string::npos ? 0 : name + 1;
    // The search for the dot starts inside the file name, so dots in directory names are ignored.
    // When the name has no dot, the whole path is kept.
    size_t dot = firstPath.find('.', name);
    char digits[16];
    // The precision pads to at least three digits: 7 gives ".007" and 1234 gives ".1234".
    snprintf(digits, sizeof digits, ".%.3u", volume);
    return firstPath.substr(0, dot) + digits;
}
