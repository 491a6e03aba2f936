// The arithmetic encoder: the decoder's 16-bit registers run forwards, with the usual
// deferred ("follow") bits for a range that straddles the middle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "decompressor/encoder/mvenc.h"

// Each model starts as ModelSetInit leaves it for the window size, and its symbol-to-entry map is
// built before any symbol is coded.
MvStreamWriter::MvStreamWriter(unsigned windowBits)
{
    ModelSetInit(models_, windowBits);
    for (int m = 0; m < MODEL_COUNT; m++)
        IndexModel(m);
}

void MvStreamWriter::IndexModel(int model)
{
    const AdaptiveModel& m = models_[model];
    memset(entryOf_[model], m.n - 1, sizeof entryOf_[model]);  // an unknown symbol: the last entry
    for (int i = 0; i < m.n; i++)
        entryOf_[model][m.sym[i]] = (uint8_t)i;
}

inline void MvStreamWriter::PutBit(unsigned bit)
{
    // Bits are packed most significant first, and a byte reaches out_ only when all eight of its
    // bits are in.
    acc_ = acc_ << 1 | bit;
    totalBits_++;
    if (++accBits_ == 8) {
        out_.push_back((uint8_t)acc_);
        acc_ = 0;
        accBits_ = 0;
    }
}

inline void MvStreamWriter::EmitArith(unsigned bit)
{
    // Raw groups due at this point go out before this arithmetic bit, since the decoder takes them
    // first; with nothing queued, nextRaw_ is NO_RAW and never matches.
    while (nextRaw_ == emitted_) {
        const RawGroup& r = raw_.front();
        for (unsigned k = r.count; k-- > 0;)
            PutBit((r.value >> k) & 1);
        raw_.pop_front();
        nextRaw_ = raw_.empty() ? NO_RAW : raw_.front().position;
    }
    PutBit(bit);
    emitted_++;
}

void MvStreamWriter::Raw(uint32_t value, unsigned count)
{
    if (!count)
        return;
    // The position is 16 past the arithmetic bits decided so far, deferred follow bits included.
    // For example, after 10 shifts the group goes out when emitted_ reaches 26. Groups keep their
    // call order, because shifts_ only grows.
    raw_.push_back({16 + shifts_, value, count});
    nextRaw_ = raw_.front().position;
}

// log2 of every count a model can hold (its total stays below 4096), in 1/PRICE_ONE bits.
namespace {
struct PriceLog {
    uint32_t of[4096];
    PriceLog()
    {
        of[0] = 0;
        for (int i = 1; i < 4096; i++)
            of[i] = (uint32_t)std::lround(std::log2((double)i) * MvStreamWriter::PRICE_ONE);
    }
};
const PriceLog s_log;
}  // namespace

uint32_t MvStreamWriter::PriceOf(uint32_t total, uint32_t frequency)
{
    // The total must be below 4096. For example, total 1024 and frequency 256 give 640 - 512 =
    // 128, which is two bits.
    return s_log.of[total] - s_log.of[frequency];
}

double MvStreamWriter::Bits(int model, unsigned symbol) const
{
    const uint16_t* cum = models_[model].cum;
    int i = entryOf_[model][symbol & 0xFF];
    // cum holds descending cumulative counts: cum[0] is the total, and entry i's frequency is
    // cum[i] - cum[i + 1].
    return std::log2((double)cum[0] / (double)(cum[i] - cum[i + 1]));
}

void MvStreamWriter::Symbol(int model, unsigned symbol)
{
    if (stats_)
        stats_->symbols++;
    AdaptiveModel* m = &models_[model];
    uint16_t* cum = m->cum;
    int i = entryOf_[model][symbol & 0xFF];
    uint32_t total = cum[0];
    uint32_t range = high_ - low_ + 1;
    uint32_t symHigh = cum[i], symLow = cum[i + 1];
    // The symbol is coded with the counts read before this increment. The increment goes to every
    // cumulative count from the top down to the symbol's entry.
    for (int k = 0; k <= i; k++)
        cum[k] = (uint16_t)(cum[k] + MODEL_INCREMENT);
    // high_ is set first because both bounds come from the old low_.
    high_ = low_ + range * symHigh / total - 1;
    low_ = low_ + range * symLow / total;
    for (;;) {
        // A range wholly in one half settles its top bit and releases the deferred follow bits as
        // the opposite bit. A range within the middle quarters defers one bit. Each case doubles
        // the range and counts a shift.
        if (high_ < 0x8000) {
            EmitArith(0);
            for (; follow_; follow_--)
                EmitArith(1);
        } else if (low_ >= 0x8000) {
            EmitArith(1);
            for (; follow_; follow_--)
                EmitArith(0);
            low_ -= 0x8000;
            high_ -= 0x8000;
        } else if (low_ >= 0x4000 && high_ < 0xC000) {
            follow_++;
            low_ -= 0x4000;
            high_ -= 0x4000;
        } else {
            break;
        }
        low_ = low_ << 1;
        high_ = high_ << 1 | 1;
        shifts_++;
    }
    // After a rescale, the map is rebuilt from the model as the rescale leaves it.
    if (cum[0] > MODEL_RESCALE_ABOVE) {
        ModelRescale(m);
        IndexModel(model);
    }
}

uint32_t MvStreamWriter::MaxDistance(int positionModel) const
{
    unsigned last = models_[positionModel].n - 1;
    // Slot bases are distances minus one, so the largest distance is the base plus 2^extra.
    return g_tables.slotBase[last] + (1u << g_tables.slotExtra[last]);
}

// Slots 0 to 3 hold one distance each; from there each pair of slots covers a power of
// two, split in halves by the bit below the leading one.
unsigned MvStreamWriter::SlotOf(int model, uint32_t distance) const
{
    uint32_t v = distance - 1;
    unsigned top = v < 4 ? 0 : 31 - (unsigned)__builtin_clz(v);
    // For example, distance 7 gives v = 6 (binary 110) and top = 2; the next bit is 1, so the slot
    // is 5. Slots past the model's last entry are clamped to it.
    unsigned slot = v < 4 ? v : 2 * top + ((v >> (top - 1)) & 1);
    return std::min<unsigned>(slot, models_[model].n - 1u);
}

unsigned MvStreamWriter::LengthSymbol(uint32_t length)
{
    unsigned s = 0;
    while (s + 1 < LENGTH_SYMBOLS &&
           g_tables.lengthBase[s + 1] + (uint32_t)MIN_LONG_MATCH <= length)
        s++;
    return s;
}

void MvStreamWriter::Literal(uint8_t byte)
{
    // The stats are priced before coding, because coding updates the models. The byte's top two
    // bits are the selector and pick one of four literal models.
    if (stats_) {
        stats_->literals++;
        stats_->literalBits +=
            Bits(MODEL_SELECTOR, byte >> 6) + Bits(MODEL_LITERAL0 + (byte >> 6), byte);
    }
    Symbol(MODEL_SELECTOR, byte >> 6);
    Symbol(MODEL_LITERAL0 + (byte >> 6), byte);
}

void MvStreamWriter::Match(uint32_t length, uint32_t distance)
{
    // Selectors 4, 5 and 6 stand for lengths 3, 4 and 5 or more, and each has its own position
    // model. Only selector 6 carries a length symbol and its raw bits.
    unsigned selector = length == 3 ? 4 : length == 4 ? 5 : 6;
    int positions = length == 3 ? MODEL_POS3 : length == 4 ? MODEL_POS4 : MODEL_POS5;
    unsigned slot = SlotOf(positions, distance);
    unsigned s = length >= (uint32_t)MIN_LONG_MATCH ? LengthSymbol(length) : 0;
    if (stats_) {
        MvCodingStats& st = *stats_;
        unsigned raw = g_tables.slotExtra[slot] + (selector == 6 ? g_tables.lengthExtra[s] : 0);
        double bits = Bits(MODEL_SELECTOR, selector) + Bits(positions, slot) + raw;
        if (selector == 6)
            bits += Bits(MODEL_LENGTH, s);
        st.matches++;
        st.matchBytes += length;
        st.matchBits += bits;
        st.rawMatchBits += raw;
        MvCodingStats::Kind& kind = st.kind[selector - 4];
        kind.count++;
        kind.bytes += length;
        kind.rawBits += raw;
        kind.symbolBits += bits - raw;
        // Repeats are checked against the last four distances before this distance is shifted in
        // at recent[0].
        if (std::find(st.recent, st.recent + 4, distance) != st.recent + 4) {
            st.repeats++;
            st.repeatBits += bits;
        }
        std::copy_backward(st.recent, st.recent + 3, st.recent + 4);
        st.recent[0] = distance;
    }
    Symbol(MODEL_SELECTOR, selector);
    if (selector == 6) {
        Symbol(MODEL_LENGTH, s);
        Raw(length - MIN_LONG_MATCH - g_tables.lengthBase[s], g_tables.lengthExtra[s]);
    }
    Symbol(positions, slot);
    Raw(distance - 1 - g_tables.slotBase[slot], g_tables.slotExtra[slot]);
}

std::vector<uint8_t> MvStreamWriter::Finish(uint64_t* usedBits)
{
    // The decoder's last code register must lie in the final range: send low itself.
    unsigned top = (low_ >> 15) & 1;
    EmitArith(top);
    for (; follow_; follow_--)
        EmitArith(!top);
    for (int k = 14; k >= 0; k--)
        EmitArith((low_ >> k) & 1);
    // Groups still queued go out in order after the last arithmetic bit.
    while (!raw_.empty()) {
        const RawGroup& r = raw_.front();
        for (unsigned k = r.count; k-- > 0;)
            PutBit((r.value >> k) & 1);
        raw_.pop_front();
    }
    nextRaw_ = NO_RAW;
    if (usedBits)
        *usedBits = totalBits_;
    // One more bit at least, so that the last bit taken is never a byte's last.
    do
        PutBit(0);
    while (accBits_ != 0);
    return std::move(out_);
}
