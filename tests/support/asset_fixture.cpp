/*
 * Builds an in-memory asset descriptor for tests. Each file is Brotli-compressed, or replaced by
 * fixed bytes when its path is listed as corrupt. The paths are laid out with assets::build_phf,
 * and CSP script hashes are attached both globally and per page. The descriptor holds views into
 * the table's own containers, so it is only usable while the FixtureTable lives.
 */
#include "asset_fixture.h"

#include "phf_build.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace vantry::fixture {

std::vector<std::uint8_t> brotli_compress(const std::string& raw) {
    // The buffer is sized from Brotli's worst-case bound plus slack. BrotliEncoderCompress
    // rewrites size to the bytes actually written, and the resize below keeps exactly those.
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const std::uint8_t*>(raw.data()), &size, out.data()))
        throw std::runtime_error("brotli");
    out.resize(size);
    return out;
}

FixtureTable::FixtureTable(const std::map<std::string, std::string>& files, const std::vector<std::string>& corrupt,
                           std::vector<std::string> global, const std::map<std::string, std::vector<std::string>>& pages) {
    for (const auto& [path, raw] : files) {
        keys_.push_back(path);
        bool bad = false;
        for (const auto& c : corrupt) bad = bad || c == path;
        // Paths named in corrupt get a fixed five-byte sequence instead of compressed data. A path
        // named twice in corrupt is handled the same as once.
        stored_.push_back(bad ? std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff, 0x00} : brotli_compress(raw));
    }
    const auto layout = assets::build_phf(keys_);
    disps_ = layout.disps;
    // layout.order lists original indices in the slot order build_phf chose, so entries_ pairs
    // each key with its own stored bytes in hash-table order.
    for (auto i : layout.order) entries_.push_back({keys_[i], stored_[i]});

    for (auto& h : global) global_.push_back({assets::CspHashKind::script, hash_text_.emplace_back(std::move(h))});
    for (const auto& [page, list] : pages) {
        page_keys_.push_back(page);
        auto& hashes = page_lists_.emplace_back();
        for (const auto& h : list) hashes.push_back({assets::CspHashKind::script, hash_text_.emplace_back(h)});
    }
    const auto page_layout = assets::build_phf(page_keys_);
    page_disps_ = page_layout.disps;
    for (auto i : page_layout.order) page_entries_.push_back({page_keys_[i], page_lists_[i]});

    // The descriptor is assembled last, after every container it refers to has reached its final
    // size.
    descriptor_.assets = {layout.key, disps_, entries_};
    descriptor_.global_hashes = global_;
    descriptor_.page_hashes = {page_layout.key, page_disps_, page_entries_};
}

} // namespace vantry::fixture
