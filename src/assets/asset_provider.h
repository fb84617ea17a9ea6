#pragma once
// What the application context holds for the shell: its own copy of the descriptor and the four
// operations on it. Holds no mutable state, so get may run on any thread at once.
#include "frontend_assets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vantry::assets {

// Inflates one stored file; nothing on any decoding error (partial output is discarded).
std::optional<std::vector<std::uint8_t>> brotli_decompress(StoredBytes stored);

class AssetProvider {
public:
    explicit AssetProvider(const FrontendAssets& assets);

    void setup() const noexcept {}
    // The file's bytes, decompressed anew; nothing when the path is not in the table or does not decode.
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;
    // Every (path, stored bytes) pair in the table's stored order.
    std::span<const AssetEntry> iterate() const noexcept { return descriptor_->assets.entries; }
    // global_hashes followed by the page's own entry in page_hashes.
    std::vector<CspHash> script_hashes(std::string_view page) const;

    const FrontendAssets& descriptor() const noexcept { return *descriptor_; }

private:
    std::unique_ptr<const FrontendAssets> descriptor_;
};

} // namespace vantry::assets
