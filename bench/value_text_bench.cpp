// The value-text kernel alone: bytes of input turned into text per second,
// for each kernel this processor runs, both byte orders, over a block that
// stays in the caches (64 KiB in, 160 KiB of text) and over the tool's own
// block (2 MiB in, 5 MiB of text).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "codegen/value_text.h"

namespace {

using codegen::value_text_kernel;

void value_text(benchmark::State& state) {
    auto kernel = static_cast<value_text_kernel>(state.range(0));
    auto bytes = static_cast<std::size_t>(state.range(1));
    bool big_endian = state.range(2) != 0;
    if (!codegen::value_text_kernel_available(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    std::vector<unsigned char> in(bytes);
    std::mt19937 gen(7);
    for (auto& b : in)
        b = static_cast<unsigned char>(gen());
    std::vector<char> out(codegen::value_text_length(bytes / 8));
    for (auto _ : state) {
        char* end = codegen::write_value_text_using(kernel, in.data(), bytes / 8, big_endian,
                                                    out.data(), out.data() + out.size());
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(std::string(codegen::value_text_kernel_name(kernel)) +
                   (big_endian ? " big-endian" : " little-endian"));
}

void arguments(benchmark::internal::Benchmark* b) {
    for (auto kernel : {value_text_kernel::scalar, value_text_kernel::ssse3,
                        value_text_kernel::avx2, value_text_kernel::neon}) {
        if (!codegen::value_text_kernel_available(kernel)) continue;
        for (long bytes : {64L << 10, 2L << 20})
            for (long big_endian : {0, 1})
                b->Args({static_cast<long>(kernel), bytes, big_endian});
    }
    b->ArgNames({"kernel", "bytes", "big_endian"});
}

BENCHMARK(value_text)->Apply(arguments);

} // namespace

BENCHMARK_MAIN();
