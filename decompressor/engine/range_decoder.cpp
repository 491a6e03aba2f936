// The 16-bit arithmetic decoder. The member loop has its own inlined copy of this
// (member_decoder.cpp); this one serves the tests of the arithmetic and any caller that
// needs a single symbol.
#include "engine_internal.h"

uint16_t DecodeSymbol(AdaptiveModel* m)
{
    Engine* g = &g_engine;
    uint32_t low = g->low, high = g->high;
    uint32_t total = m->e[0].cum;
    uint32_t range = ((high - low) & 0xFFFF) + 1;
    uint32_t code = g->in.code;
    uint16_t target = (uint16_t)(((code - low + 1) * total - 1) / range);
    // Find the symbol and count it in the same pass.
    ModelEntry* e = m->e;
    int i = 0;
    int last = m->n - 1;
    while (i < last && e[i + 1].cum > target) {
        e[i].cum = (uint16_t)(e[i].cum + MODEL_INCREMENT);
        i++;
    }
    uint32_t symHigh = e[i].cum, symLow = e[i + 1].cum;
    uint16_t symbol = e[i].sym;
    e[i].cum = (uint16_t)(e[i].cum + MODEL_INCREMENT);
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
    if (e[0].cum > MODEL_RESCALE_ABOVE)
        ModelRescale(m);
    return symbol;
}
