#pragma once
// A small asset table built at test time the way the generator builds the embedded one.
#include "asset_provider.h"
#include "shell.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantry::fixture {

class FixtureTable {
public:
    // path -> raw bytes; `corrupt` paths are stored as bytes that do not decode.
    explicit FixtureTable(const std::map<std::string, std::string>& files, const std::vector<std::string>& corrupt = {},
                          std::vector<std::string> global = {},
                          const std::map<std::string, std::vector<std::string>>& pages = {});
    FixtureTable(const FixtureTable&) = delete; // the descriptor views into this object
    FixtureTable& operator=(const FixtureTable&) = delete;
    const assets::FrontendAssets& descriptor() const { return descriptor_; }

private:
    std::vector<std::string> keys_;
    std::vector<std::vector<std::uint8_t>> stored_;
    std::vector<assets::Displacement> disps_, page_disps_;
    std::vector<assets::AssetEntry> entries_;
    std::deque<std::string> hash_text_; // stable: the hashes view into it
    std::vector<assets::CspHash> global_;
    std::vector<std::vector<assets::CspHash>> page_lists_;
    std::vector<std::string> page_keys_;
    std::vector<assets::PhfEntry<std::span<const assets::CspHash>>> page_entries_;
    assets::FrontendAssets descriptor_;
};

std::vector<std::uint8_t> brotli_compress(const std::string& raw);

// The shell's view of a provider, as the program wires it.
class ProviderSource : public shell::AssetSource {
public:
    explicit ProviderSource(const assets::FrontendAssets& a) : provider_(a) {}
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override { return provider_.get(path); }

private:
    assets::AssetProvider provider_;
};

} // namespace vantry::fixture
