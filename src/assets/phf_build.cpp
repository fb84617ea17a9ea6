/*
 * Finds the seed and per-bucket displacement pairs that phf_hash and phf_index need to give every
 * key its own slot. build_phf rejects duplicates, then retries try_layout with successive seeds.
 * try_layout hashes each key once, buckets keys by g, and places the largest buckets first. For
 * each bucket it searches displacement pairs until all of the bucket's keys fall into free,
 * distinct slots.
 */
#include "phf_build.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>

namespace vantry::assets {

namespace {

std::optional<PhfLayout> try_layout(const std::vector<std::string>& keys, std::uint64_t seed) {
    const std::size_t n = keys.size();
    // Rounds up: 11 keys give 3 buckets and 1 key gives 1. n is never zero here because build_phf
    // returns early on an empty list.
    const std::size_t bucket_count = (n + 4) / 5; // about five keys a bucket
    std::vector<PhfHashes> hashes;
    hashes.reserve(n);
    for (const auto& k : keys) hashes.push_back(phf_hash(k, seed));

    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
    std::vector<std::size_t> by_size(bucket_count);
    std::iota(by_size.begin(), by_size.end(), 0);
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    // order starts filled with n, which no key index can equal, so n marks a free slot.
    PhfLayout layout{seed, std::vector<Displacement>(bucket_count), std::vector<std::size_t>(n, n)};
    std::vector<std::size_t> slots;
    for (std::size_t b : by_size) {
        const auto& members = buckets[b];
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                slots.clear();
                bool ok = true;
                for (std::size_t m : members) {
                    const std::size_t s = phf_index(hashes[m], {d1, d2}, n);
                    // A candidate pair fails when a slot is already held by an earlier bucket or
                    // by another key of this bucket.
                    if (layout.order[s] != n || std::find(slots.begin(), slots.end(), s) != slots.end()) {
                        ok = false;
                        break;
                    }
                    slots.push_back(s);
                }
                if (!ok) continue;
                for (std::size_t i = 0; i < members.size(); ++i) layout.order[slots[i]] = members[i];
                layout.disps[b] = {d1, d2};
                placed = true;
            }
        }
        if (!placed) return std::nullopt;
    }
    return layout;
}

} // namespace

PhfLayout build_phf(const std::vector<std::string>& keys) {
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size())
        throw std::invalid_argument("duplicate key in perfect-hash map");
    if (keys.empty()) return {};
    std::uint64_t seed = 0x76616e747279ULL;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (auto layout = try_layout(keys, seed)) return *layout;
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    }
    throw std::runtime_error("no perfect-hash layout found");
}

} // namespace vantry::assets
