// The 16-bit arithmetic decoder. The member loop has its own inlined copy of this
// (member_loop.h); this one serves the tests of the arithmetic and any caller that
// needs a single symbol.
#include "decompressor/engine/engine_internal.h"

uint16_t DecodeSymbol(AdaptiveModel* m)
{
    Engine* g = &g_engine;
    uint32_t low = g->low, high = g->high;
    uint16_t* cum = m->cum;
    uint32_t total = cum[0];
    uint32_t range = ((high - low) & 0xFFFF) + 1;
    uint32_t code = g->in.code;
    uint16_t target = (uint16_t)(((code - low + 1) * total - 1) / range);
    // Find the symbol and count it in the same pass.
    int i = 0;
    int last = m->n - 1;
    while (i < last && cum[i + 1] > target) {
        cum[i] = (uint16_t)(cum[i] + MODEL_INCREMENT);
        i++;
    }
    uint32_t symHigh = cum[i], symLow = cum[i + 1];
    uint16_t symbol = m->sym[i];
    cum[i] = (uint16_t)(cum[i] + MODEL_INCREMENT);
    high = (low + range * symHigh / total - 1) & 0xFFFF;
    low = (low + range * symLow / total) & 0xFFFF;
    for (;;) {
        if ((low ^ high) & 0x8000) {
            if (!(low & 0x4000) || (high & 0x4000))
                break;
            g->in.code ^= 0x4000;
            low &= 0x3FFF;
            high |= 0x4000;
        }
        low = (low << 1) & 0xFFFF;
        high = ((high << 1) | 1) & 0xFFFF;
        InputShiftCode();
    }
    g->low = (uint16_t)low;
    g->high = (uint16_t)high;
    if (cum[0] > MODEL_RESCALE_ABOVE)
        ModelRescale(m);
    return symbol;
}
