// Serving the application module: one table lookup, then inflating it anew as every request does.
#include "asset_provider.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using vantry::assets::AssetProvider;

// The largest script under /assets/: the module the page shell loads.
std::string module_path(const AssetProvider& provider) {
    std::string best;
    std::size_t size = 0;
    for (const auto& e : provider.iterate())
        if (e.key.starts_with("/assets/") && e.key.ends_with(".js") && e.value.size() >= size) {
            best = std::string(e.key);
            size = e.value.size();
        }
    return best;
}

void lookup(benchmark::State& state) {
    const AssetProvider provider(vantry::assets::embedded_frontend_assets());
    const std::string path = module_path(provider);
    const auto& map = provider.descriptor().assets;
    for (auto _ : state) benchmark::DoNotOptimize(map.get(path));
}

void lookup_and_decompress(benchmark::State& state) {
    const AssetProvider provider(vantry::assets::embedded_frontend_assets());
    const std::string path = module_path(provider);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = provider.get(path);
        bytes += body ? body->size() : 0;
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(path);
}

} // namespace

BENCHMARK(lookup);
BENCHMARK(lookup_and_decompress)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
