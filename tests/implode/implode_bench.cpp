// Throughput of explode and implode on mixed text and binary data, and implode's ratio.
//   build/native/tests/implode/implode_bench
#include <benchmark/benchmark.h>

#include "codec_util.h"

namespace {

const Bytes& Mixed()
{
    // Built once on first use: 3 MiB of text followed by 3 MiB of binary data, 6,291,456 bytes in
    // all.
    static Bytes data = [] {
        Bytes d = TextData(3 << 20, 11);
        Bytes b = BinaryData(3 << 20, 12);
        d.insert(d.end(), b.begin(), b.end());
        return d;
    }();
    return data;
}

// Output sink that takes every byte, so the explode timing holds no writing cost.
unsigned Discard(const uint8_t*, unsigned size, void*) { return size; }

void BM_Explode(benchmark::State& state)
{
    int mode = (int)state.range(0);
    // Packing happens once, outside the timed loop; a fresh MemoryStream each iteration reads it
    // from the start.
    Bytes packed = ImplodeBytes(Mixed(), mode, 4096);
    static uint8_t work[EXPLODE_WORK_SIZE];
    for (auto _ : state) {
        MemoryStream s{&packed};
        int r = Explode(MemoryRead, Discard, work, &s);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Mixed().size());
    state.SetLabel(mode ? "text" : "binary");
}

void BM_Implode(benchmark::State& state)
{
    int mode = (int)state.range(0);
    unsigned dict = (unsigned)state.range(1);
    size_t packedSize = 0;
    for (auto _ : state) {
        MemoryStream s{&Mixed()};
        Implode(MemoryRead, MemoryWrite, &s, mode, dict);
        packedSize = s.out.size();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Mixed().size());
    // Ratio of the last iteration's packed size to the input, in percent.
    state.counters["ratio_pct"] = 100.0 * (double)packedSize / (double)Mixed().size();
    state.SetLabel(mode ? "text" : "binary");
}

}  // namespace

BENCHMARK(BM_Explode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Arguments are mode then dictionary size; mode 0 is labelled binary and 1 text.
BENCHMARK(BM_Implode)->Args({0, 4096})->Args({1, 4096})->Args({0, 1024})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
