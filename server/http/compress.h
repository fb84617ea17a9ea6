#pragma once
// Compression of replies by the client's Accept-Encoding: br, then gzip.
#include <cstddef>
#include <string>
#include <string_view>

#include "http/message.h"

namespace vantry::http {

enum class Encoding { identity, br, gzip };

// The encoding to answer with: the acceptable one with the highest q, br before gzip on a tie;
// identity when neither is acceptable.
Encoding choose_encoding(std::string_view accept_encoding);
const char* encoding_token(Encoding e); // "br", "gzip", "" for identity

// Text-like types that compress well (JSON, scripts, styles, HTML, SVG, ...).
bool compressible_type(std::string_view content_type);

// Bodies below this are sent as they are: the frame costs more than it saves.
constexpr std::size_t min_compressed_bytes = 1024;

enum class Effort { fast, best }; // fast for replies made per request, best for cached files
std::string compress(std::string_view data, Encoding e, Effort effort);

// Compresses a reply's body in place when its type and size are worth it and the client accepts an
// encoding, and marks it `Vary: Accept-Encoding` whenever its form depends on that header. Leaves
// alone replies without a body, partial ones and those already encoded.
void compress_reply(Response& reply, std::string_view accept_encoding);

} // namespace vantry::http
