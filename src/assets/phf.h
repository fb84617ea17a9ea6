#pragma once
// Read-only perfect-hash map built when the program is built: one hash, one displacement pair, one key
// comparison per lookup, no allocation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantry::assets {

struct Displacement {
    std::uint32_t d1 = 0, d2 = 0;
};

struct PhfHashes {
    std::uint32_t g = 0, f1 = 0, f2 = 0;
};

// FNV-1a over the key, seeded, with a 64-bit finaliser so the three parts below are well mixed.
constexpr PhfHashes phf_hash(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = seed ^ 0xcbf29ce484222325ULL;
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb53fe1a85ec9ULL;
    h ^= h >> 33;
    return {static_cast<std::uint32_t>(h >> 42), static_cast<std::uint32_t>((h >> 21) & 0x1fffff),
            static_cast<std::uint32_t>(h & 0x1fffff)};
}

constexpr std::size_t phf_index(const PhfHashes& h, const Displacement& d, std::size_t n) noexcept {
    return static_cast<std::size_t>((std::uint64_t{d.d2} + std::uint64_t{h.f1} * d.d1 + h.f2) % n);
}

template <class V>
struct PhfEntry {
    std::string_view key;
    V value;
};

template <class V>
struct PerfectHashMap {
    std::uint64_t key = 0;
    std::span<const Displacement> disps;
    std::span<const PhfEntry<V>> entries;

    constexpr const PhfEntry<V>* find(std::string_view k) const noexcept {
        if (entries.empty() || disps.empty()) return nullptr;
        const PhfHashes h = phf_hash(k, key);
        const auto& entry = entries[phf_index(h, disps[h.g % disps.size()], entries.size())];
        return entry.key == k ? &entry : nullptr;
    }
    constexpr const V* get(std::string_view k) const noexcept {
        const auto* e = find(k);
        return e ? &e->value : nullptr;
    }
    constexpr std::size_t size() const noexcept { return entries.size(); }
    constexpr auto begin() const noexcept { return entries.begin(); }
    constexpr auto end() const noexcept { return entries.end(); }
};

} // namespace vantry::assets
