#pragma once
// Lays out a perfect-hash map over a fixed set of keys (used by the table generator and by tests that
// build small tables of their own).
#include "phf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantry::assets {

struct PhfLayout {
    std::uint64_t key = 0;
    std::vector<Displacement> disps;
    std::vector<std::size_t> order; // order[slot] = index of the key stored in that slot
};

// Throws std::invalid_argument on duplicate keys.
PhfLayout build_phf(const std::vector<std::string>& keys);

} // namespace vantry::assets
