// Encoder settings that write legal streams of very different make-up, for the round-trip
// fuzz target, the archive generator and the benchmark: the decoder must read them all,
// and equally fast. Each is a window size and a way of choosing symbols.
#pragma once

#include "decompressor/encoder/mvenc.h"

struct EncoderSetting {
    const char* name;
    unsigned windowBits;
    MvEncoderOptions options;
};

inline std::vector<EncoderSetting> EncoderSettings()
{
    MvEncoderOptions fast, shortMatches, fewMatches, literalsOnly;
    fast.maxChain = 4;  // greedy, shallow search: what a quick encoder writes
    fast.lazy = false;
    shortMatches.maxLength = 6;  // long repeats as runs of short matches
    fewMatches.minLength = 24;   // matches only where they are long; literals elsewhere
    literalsOnly.minLength = 1000;
    return {
        {"default-w21", 21, MvEncoderOptions()},
        {"default-w16", 16, MvEncoderOptions()},
        {"default-w12", 12, MvEncoderOptions()},
        {"best-w21", 21, MvEncoderOptions::Best()},
        {"fast-w21", 21, fast},
        {"short-matches-w21", 21, shortMatches},
        {"long-matches-only-w21", 21, fewMatches},
        {"literals-only-w21", 21, literalsOnly},
    };
}
