#include "http/compress.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace vantry::http {

namespace {

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The q of one list element ("gzip;q=0.5"); 1 without one, 0 when it cannot be read.
double quality(std::string_view params) {
    while (!params.empty()) {
        auto semi = params.find(';');
        auto p = trim_ows(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
        if (p.size() < 2 || std::tolower(static_cast<unsigned char>(p[0])) != 'q') continue;
        auto v = trim_ows(p.substr(1));
        if (v.empty() || v[0] != '=') continue;
        std::string num(trim_ows(v.substr(1)));
        char* end = nullptr;
        double q = std::strtod(num.c_str(), &end);
        if (num.empty() || end != num.c_str() + num.size() || !(q >= 0) || q > 1) return 0;
        return q;
    }
    return 1;
}

bool has_header(const Response& r, std::string_view name) {
    for (const auto& h : r.headers)
        if (iequal(h.first, name)) return true;
    return false;
}

std::string brotli(std::string_view data, int quality) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = data.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

std::string gzip(std::string_view data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip set-up failed");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
    return out;
}

} // namespace

Encoding choose_encoding(std::string_view accept) {
    double br = -1, gz = -1, any = -1; // -1: not named
    while (!accept.empty()) {
        auto comma = accept.find(',');
        auto item = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view{} : accept.substr(comma + 1);
        auto semi = item.find(';');
        auto token = trim_ows(item.substr(0, semi));
        double q = semi == std::string_view::npos ? 1 : quality(item.substr(semi + 1));
        if (iequal(token, "br"))
            br = q;
        else if (iequal(token, "gzip") || iequal(token, "x-gzip"))
            gz = std::max(gz, q);
        else if (token == "*")
            any = q;
    }
    if (br < 0) br = any;
    if (gz < 0) gz = any;
    if (br > 0 && br >= gz) return Encoding::br;
    if (gz > 0) return Encoding::gzip;
    return Encoding::identity;
}

const char* encoding_token(Encoding e) {
    switch (e) {
        case Encoding::br: return "br";
        case Encoding::gzip: return "gzip";
        default: return "";
    }
}

bool compressible_type(std::string_view type) {
    auto semi = type.find(';');
    auto t = trim_ows(type.substr(0, semi));
    std::string lower;
    for (char c : t) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.rfind("text/", 0) == 0) return true;
    if (lower.size() > 5 && lower.compare(lower.size() - 5, 5, "+json") == 0) return true;
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, "+xml") == 0) return true;
    for (const char* k : {"application/json", "application/javascript", "application/xml", "application/wasm"})
        if (lower == k) return true;
    return false;
}

std::string compress(std::string_view data, Encoding e, Effort effort) {
    // br 5 is several times faster than 9 on JSON for a few percent of size; cached files take the
    // slower, smaller form once.
    if (e == Encoding::br) return brotli(data, effort == Effort::fast ? 5 : 9);
    if (e == Encoding::gzip) return gzip(data, effort == Effort::fast ? 6 : 9);
    return std::string(data);
}

void compress_reply(Response& reply, std::string_view accept_encoding) {
    if (reply.status == 204 || reply.status == 304 || reply.status == 206) return;
    if (reply.body.size() < min_compressed_bytes) return;
    // Content-Range on a 200 is the REST interface's row range, not a byte range: that body is whole.
    if (has_header(reply, "content-encoding")) return;
    std::string_view type = "application/json"; // the transport's default for a body without a type
    for (const auto& h : reply.headers)
        if (iequal(h.first, "content-type")) type = h.second;
    if (!compressible_type(type)) return;
    reply.headers.emplace_back("Vary", "Accept-Encoding");
    auto e = choose_encoding(accept_encoding);
    if (e == Encoding::identity) return;
    auto packed = compress(reply.body, e, Effort::fast);
    if (packed.size() >= reply.body.size()) return;
    reply.body = std::move(packed);
    reply.headers.emplace_back("Content-Encoding", encoding_token(e));
}

} // namespace vantry::http
