/*
 * Serves the embedded front end: files are looked up by path in the perfect-hash table and
 * Brotli-inflated anew on each get, and a page's script hashes come from the descriptor. The
 * provider keeps its own heap copy of the descriptor, so it does not depend on the caller's
 * FrontendAssets object staying alive. The spans inside it are views, so the stored bytes
 * themselves are not copied.
 */
#include "asset_provider.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace vantry::assets {

// Stages input through a fixed 4 KiB buffer and drains output 4 KiB at a time. Each call's output
// is appended before its result is checked, and any failure still returns nothing, discarding what
// was gathered.
std::optional<std::vector<std::uint8_t>> brotli_decompress(StoredBytes stored) {
    constexpr std::size_t buffer_size = 4096;
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;

    std::vector<std::uint8_t> out;
    // Reserving the compressed size is only a starting guess, since the output normally grows past
    // it.
    out.reserve(stored.size());
    std::array<std::uint8_t, buffer_size> in_buf{};
    std::array<std::uint8_t, buffer_size> out_buf{};
    std::size_t consumed = 0;
    std::size_t avail_in = 0;
    const std::uint8_t* next_in = in_buf.data();

    for (;;) {
        // Refills only after the decoder has taken every staged byte, so a 10000-byte entry is
        // staged as 4096, 4096 and 1808.
        if (avail_in == 0 && consumed < stored.size()) {
            const std::size_t n = std::min(buffer_size, stored.size() - consumed);
            std::copy_n(stored.data() + consumed, n, in_buf.data());
            consumed += n;
            avail_in = n;
            next_in = in_buf.data();
        }
        std::size_t avail_out = out_buf.size();
        std::uint8_t* next_out = out_buf.data();
        const auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.insert(out.end(), out_buf.data(), next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not what the generator wrote.
                if (avail_in != 0 || consumed != stored.size()) return std::nullopt;
                return out;
            // More output is pending, so the loop goes round again without new input; avail_in
            // still counts the staged bytes not yet taken.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (consumed == stored.size()) return std::nullopt; // truncated
                continue;
            case BROTLI_DECODER_RESULT_ERROR:
            default: return std::nullopt;
        }
    }
}

AssetProvider::AssetProvider(const FrontendAssets& assets) : descriptor_(std::make_unique<const FrontendAssets>(assets)) {}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view path) const {
    const StoredBytes* stored = descriptor_->assets.get(path);
    if (!stored) return std::nullopt;
    return brotli_decompress(*stored);
}

std::vector<CspHash> AssetProvider::script_hashes(std::string_view page) const {
    std::vector<CspHash> out(descriptor_->global_hashes.begin(), descriptor_->global_hashes.end());
    // Global hashes come first, and a page missing from page_hashes adds nothing.
    if (const auto* own = descriptor_->page_hashes.get(page)) out.insert(out.end(), own->begin(), own->end());
    return out;
}

} // namespace vantry::assets
