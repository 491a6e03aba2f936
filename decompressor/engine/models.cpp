// The nine adaptive frequency models: their sizes, starting contents and rescaling.
#include <cstring>

#include "decompressor/engine/engine_internal.h"

void ModelInit(AdaptiveModel* m, uint16_t n, uint16_t firstSymbol)
{
    memset(m, 0, sizeof *m);
    m->n = n;
    m->reorderCountdown = 4;
    for (uint16_t i = 0; i <= n; i++) {
        m->cum[i] = (uint16_t)(n - i);
        m->sym[i] = (uint16_t)(firstSymbol + i);
    }
}

unsigned PositionSlotCount(unsigned windowBits)
{
    if (windowBits == 0)
        return 1;
    return windowBits <= 21 ? 2 * windowBits : POSITION_SLOTS;
}

void ModelSetInit(AdaptiveModel* models, unsigned windowBits)
{
    unsigned p5 = PositionSlotCount(windowBits);
    unsigned p4 = p5 < 36 ? p5 : 36;
    unsigned p3 = p5 < 24 ? p5 : 24;
    ModelInit(&models[MODEL_SELECTOR], SELECTOR_SYMBOLS, 0);
    for (int k = 0; k < 4; k++)
        ModelInit(&models[MODEL_LITERAL0 + k], 64, (uint16_t)(64 * k));
    ModelInit(&models[MODEL_POS3], (uint16_t)p3, 0);
    ModelInit(&models[MODEL_POS4], (uint16_t)p4, 0);
    ModelInit(&models[MODEL_LENGTH], LENGTH_SYMBOLS, 0);
    ModelInit(&models[MODEL_POS5], (uint16_t)p5, 0);
}

// Called once a model's total has passed the limit. Most rescales halve every frequency;
// every so often the entries are sorted by frequency instead, so that the symbol search,
// which runs from the front, finds the common symbols early.
void ModelRescale(AdaptiveModel* m)
{
    uint16_t* cum = m->cum;
    uint16_t* sym = m->sym;
    int n = m->n;
    if (--m->reorderCountdown != 0) {
        for (int i = n - 1; i >= 0; i--) {
            cum[i] /= 2;
            if (cum[i] <= cum[i + 1])
                cum[i] = (uint16_t)(cum[i + 1] + 1);
        }
        return;
    }
    m->reorderCountdown = 50;
    for (int i = 0; i < n; i++)
        cum[i] = (uint16_t)((cum[i] - cum[i + 1] + 1) / 2);
    for (int i = 0; i < n - 1; i++)
        for (int j = i + 1; j < n; j++)
            if (cum[j] > cum[i]) {
                uint16_t c = cum[i], s = sym[i];
                cum[i] = cum[j];
                sym[i] = sym[j];
                cum[j] = c;
                sym[j] = s;
            }
    for (int i = n - 1; i >= 0; i--)
        cum[i] = (uint16_t)(cum[i] + cum[i + 1]);
}
