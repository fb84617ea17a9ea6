#pragma once
// The descriptor of the embedded front end: the compressed files keyed by path, and the hashes a
// content-security policy would list for its scripts.
#include "phf.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vantry::assets {

using StoredBytes = std::span<const std::uint8_t>; // Brotli-compressed

// path ("/index.html") -> stored bytes
using AssetEntry = PhfEntry<StoredBytes>;

enum class CspHashKind { script, style };

struct CspHash {
    CspHashKind kind = CspHashKind::script;
    std::string_view value; // "'sha256-<base64>'"
};

struct FrontendAssets {
    PerfectHashMap<StoredBytes> assets;
    std::span<const CspHash> global_hashes;               // the module's, then "/sw.js"'s
    PerfectHashMap<std::span<const CspHash>> page_hashes; // inline scripts per page; empty
};

// The table generated from dist/ when the program is built.
FrontendAssets embedded_frontend_assets() noexcept;

} // namespace vantry::assets
