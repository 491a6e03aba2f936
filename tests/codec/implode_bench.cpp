// Throughput of explode and implode on mixed text and binary data, and implode's ratio.
//   build/native/tests/codec/implode_bench
#include <benchmark/benchmark.h>

#include <string>

#include "tests/codec/codec_util.h"

namespace {

// 6 MiB built once on first use: 3 MiB of text followed by 3 MiB of binary, with seeds other than
// the tests' defaults.
const Bytes& Mixed()
{
    static Bytes data = [] {
        Bytes d = TextData(3 << 20, 11);
        Bytes b = BinaryData(3 << 20, 12);
        d.insert(d.end(), b.begin(), b.end());
        return d;
    }();
    return data;
}

// The decoder's hardest case: random letters, nearly all literals.
const Bytes& Letters()
{
    static Bytes data = [] {
        Bytes d(4 << 20);
        uint32_t seed = 13;
        for (auto& c : d) {
            seed = seed * 1103515245 + 12345;
            // 28 values, each about equally likely: 0 to 25 are letters, 26 is a space and 27 a
            // newline.
            uint32_t r = (seed >> 16) % 28;
            c = r < 26 ? (uint8_t)('a' + r) : r == 26 ? ' ' : '\n';
        }
        return d;
    }();
    return data;
}

// kind is the benchmark's data argument: 0 selects the mixed data, and any other value selects the
// letters.
const Bytes& Data(int64_t kind) { return kind ? Letters() : Mixed(); }

// Throws explode's output away, so the timing leaves out the cost of storing it.
unsigned Discard(const uint8_t*, unsigned size, void*) { return size; }

void BM_Explode(benchmark::State& state)
{
    int mode = (int)state.range(0);
    const Bytes& data = Data(state.range(1));
    // Packed once before the timed loop with the 4096 dictionary, so only decoding is timed.
    Bytes packed = ImplodeBytes(data, mode, 4096);
    static uint8_t work[EXPLODE_WORK_SIZE];
    // A fresh stream for each iteration starts reading the packed bytes from position 0 again.
    for (auto _ : state) {
        MemoryStream s{&packed};
        int r = Explode(MemoryRead, Discard, work, &s);
        benchmark::DoNotOptimize(r);
    }
    // Throughput is counted in unpacked bytes, so the explode and implode figures compare
    // directly.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
    // Packed size as a percentage of the original; for example, 1 MiB packed from 4 MiB reads 25.
    state.counters["ratio_pct"] = 100.0 * (double)packed.size() / (double)data.size();
    state.SetLabel(std::string(mode ? "text" : "binary") +
                   (state.range(1) ? ", letters" : ", mixed"));
}

void BM_Implode(benchmark::State& state)
{
    int mode = (int)state.range(0);
    unsigned dict = (unsigned)state.range(1);
    const Bytes& data = Data(state.range(2));
    size_t packedSize = 0;
    for (auto _ : state) {
        MemoryStream s{&data};
        Implode(MemoryRead, MemoryWrite, &s, mode, dict);
        // Every iteration produces the same output, so the size from the last one serves for the
        // ratio.
        packedSize = s.out.size();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
    state.counters["ratio_pct"] = 100.0 * (double)packedSize / (double)data.size();
    state.SetLabel(std::string(mode ? "text" : "binary") +
                   (state.range(2) ? ", letters" : ", mixed"));
}

}  // namespace

// Arguments: literal mode (0 binary, 1 text), [dictionary,] data (0 mixed, 1 letters).
BENCHMARK(BM_Explode)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
// The dictionary varies only for mixed data in binary mode, and the letters are measured only in
// text mode with the 4096 dictionary.
BENCHMARK(BM_Implode)
    ->Args({0, 4096, 0})
    ->Args({1, 4096, 0})
    ->Args({0, 1024, 0})
    ->Args({1, 4096, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
