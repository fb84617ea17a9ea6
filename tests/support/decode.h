/*
 * Turns compressed reply bodies back into plain text. Two streaming decoders, one for Brotli and
 * one for gzip, append output in 64 KiB chunks and throw unless the stream ends exactly at its end
 * marker. decoded() chooses between them by the Content-Encoding value.
 */
#pragma once
// Decoders for the tests of compressed replies: what a client does with Content-Encoding.
#include <brotli/decode.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantry::testing_decode {

inline std::string unbrotli(std::string_view in) {
    auto* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    std::size_t avail_in = in.size();
    auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
    // Starting at NEEDS_MORE_OUTPUT enters the loop once. It repeats only while the decoder filled
    // the chunk and wants more room, so truncated input stops with NEEDS_MORE_INPUT and throws
    // below.
    BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        char chunk[65536];
        std::size_t avail_out = sizeof chunk;
        auto* next_out = reinterpret_cast<std::uint8_t*>(chunk);
        rc = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(chunk, sizeof chunk - avail_out);
    }
    BrotliDecoderDestroyInstance(s);
    if (rc != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("bad brotli stream");
    return out;
}

inline std::string ungzip(std::string_view in) {
    z_stream z{};
    // A window of 15 plus 16 makes zlib expect a gzip header and trailer rather than a bare zlib
    // stream.
    if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("inflate set-up failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::string out;
    int rc = Z_OK;
    // inflate keeps returning Z_OK while it makes progress. Z_STREAM_END, Z_BUF_ERROR on truncated
    // input, or any error ends the loop, and only Z_STREAM_END is accepted.
    while (rc == Z_OK) {
        char chunk[65536];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("bad gzip stream");
    return out;
}

// The body as the client reads it, by the reply's Content-Encoding.
inline std::string decoded(std::string_view body, std::string_view encoding) {
    if (encoding == "br") return unbrotli(body);
    if (encoding == "gzip") return ungzip(body);
    if (encoding.empty()) return std::string(body);
    throw std::runtime_error("unexpected encoding " + std::string(encoding));
}

} // namespace vantry::testing_decode
