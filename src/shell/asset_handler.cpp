/*
 * Serves the embedded frontend to the web view. request_path turns a request URI into an asset
 * path, answer_asset_request looks that path up with fallbacks, and content_type_for picks the
 * media type, preferring the leading bytes over the file extension. Sniffing walks a table of byte
 * prefixes, then a few checks at fixed offsets, then a markup test. The extension table is the
 * fallback, and anything it does not know is served as text/html. Every response, found or not,
 * carries an Access-Control-Allow-Origin header naming the origin it was given.
 */
#include "asset_handler.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantry::shell {

namespace {

// Returns -1 for any character that is not a hex digit, which percent_decode treats as "leave the
// percent sign as it is".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// False when the bytes end before the whole prefix at the given offset fits, so short bodies never
// match.
bool starts_with_bytes(std::span<const std::uint8_t> b, std::string_view magic, std::size_t at = 0) {
    if (b.size() < at + magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char m, std::uint8_t c) { return static_cast<std::uint8_t>(m) == c; });
}

// Tab, line feed, form feed, carriage return and space only.
bool is_space(std::uint8_t c) { return c == 0x09 || c == 0x0a || c == 0x0c || c == 0x0d || c == 0x20; }

// Markup that makes a document HTML, matched without case after leading white space and followed by
// a space or ">".
bool looks_like_html(std::span<const std::uint8_t> b) {
    static constexpr std::array<std::string_view, 17> tags = {
        "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
        "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<!--"};
    std::size_t i = 0;
    while (i < b.size() && is_space(b[i])) ++i;
    for (std::string_view tag : tags) {
        // At least one byte must follow the tag, because the byte after it has to be a space or
        // ">".
        if (b.size() < i + tag.size() + 1) continue;
        bool match = true;
        for (std::size_t k = 0; k < tag.size() && match; ++k)
            match = std::tolower(b[i + k]) == static_cast<unsigned char>(tag[k]);
        const std::uint8_t after = b[i + tag.size()];
        if (match && (after == ' ' || after == '>')) return true;
    }
    return false;
}

// Without a dot the whole path is taken as the extension: "README" becomes "readme", finds no
// entry and falls to text/html, while "app.JS" becomes "js" and gives text/javascript.
std::string_view by_extension(std::string_view path) {
    const auto dot = path.rfind('.');
    std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> table = {{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    }};
    for (const auto& [e, type] : table)
        if (e == ext) return type;
    return "text/html";
}

} // namespace

// A percent sign is decoded only when two hex digits follow it: "%41b" gives "Ab", while "%zz" and
// a trailing "%4" stay as they are.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> b) {
    using namespace std::string_view_literals;
    struct Magic {
        std::string_view bytes;
        std::string_view type;
    };
    // The sv suffix keeps embedded NUL bytes in each prefix's length. The wasm entry is split into
    // two literals so the hex escape stops after \x00 instead of swallowing the following "a". The
    // first matching entry wins.
    static constexpr std::array<Magic, 20> magics = {{
        {"\x89PNG\r\n\x1a\n"sv, "image/png"},
        {"\xff\xd8\xff"sv, "image/jpeg"},
        {"GIF87a"sv, "image/gif"},
        {"GIF89a"sv, "image/gif"},
        {"BM"sv, "image/bmp"},
        {"\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
        {"%PDF-"sv, "application/pdf"},
        {"%!PS-Adobe-"sv, "application/postscript"},
        {"wOFF"sv, "font/woff"},
        {"wOF2"sv, "font/woff2"},
        {"OTTO"sv, "font/otf"},
        {"\x00\x01\x00\x00"sv, "font/ttf"},
        {"\x1f\x8b\x08"sv, "application/gzip"},
        {"PK\x03\x04"sv, "application/zip"},
        {"\x00"
         "asm"sv,
         "application/wasm"},
        {"ID3"sv, "audio/mpeg"},
        {"OggS\x00"sv, "application/ogg"},
        {"\x1a\x45\xdf\xa3"sv, "video/webm"},
        {"<?xml"sv, "text/xml"},
        {"{\\rtf"sv, "application/rtf"},
    }};
    for (const auto& m : magics)
        if (starts_with_bytes(b, m.bytes)) return m.type;
    // These containers share the RIFF prefix and differ only at byte 8, so they need a second
    // check at that offset.
    if (starts_with_bytes(b, "RIFF") && starts_with_bytes(b, "WEBPVP", 8)) return "image/webp";
    if (starts_with_bytes(b, "RIFF") && starts_with_bytes(b, "WAVE", 8)) return "audio/wav";
    // Matches "ftyp" at offset 4 whatever the first four bytes are.
    if (starts_with_bytes(b, "ftyp", 4)) return "video/mp4";
    // Markup is tried last, after every binary signature has failed.
    if (looks_like_html(b)) return "text/html";
    return std::nullopt;
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
    // SVG skips sniffing: an SVG beginning with "<?xml" would otherwise sniff as text/xml.
    // ends_with is case-sensitive, so ".SVG" goes through sniffing.
    if (path.ends_with(".svg")) return std::string(by_extension(path));
    // Sniffed bytes beat the extension, so a file named logo.ico whose bytes start with the PNG
    // prefix is served as image/png.
    if (auto sniffed = sniff_content_type(bytes)) return std::string(*sniffed);
    return std::string(by_extension(path));
}

std::string request_path(std::string_view uri, std::string_view origin) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view rest;
    if (uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/')) rest = uri.substr(origin.size());
    // The trailing slash is removed before decoding, so "dir/" looks for "dir" and then
    // "dir/index.html" in answer_asset_request.
    if (rest.ends_with('/')) rest.remove_suffix(1);
    std::string path = percent_decode(rest);
    if (path.empty()) return "index.html";
    if (path.front() == '/') path.erase(0, 1);
    return path;
}

AssetResponse answer_asset_request(std::string_view uri, const AssetSource& assets, std::string_view origin) {
    const std::string path = request_path(uri, origin);
    AssetResponse r;
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));

    std::optional<std::vector<std::uint8_t>> body;
    // Lookup order for "about" is "/about", "/about.html", "/about/index.html" and then
    // "/index.html", so any unknown path is served the start page when the table has one.
    for (const std::string& name : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
        if ((body = assets.get(name))) break;
    }
    // Reached only when even "/index.html" is absent; the reply then has status 500 and a
    // plain-text message naming the decoded path.
    if (!body) {
        r.status = 500;
        r.content_type = "text/plain";
        const std::string text = "asset not found: " + path;
        r.body.assign(text.begin(), text.end());
        return r;
    }
    // The type comes from the requested path, not the name that was found: "about" served from
    // "/about.html" sniffs its markup, and without markup by_extension("about") still falls back
    // to text/html.
    r.content_type = content_type_for(path, *body);
    r.body = std::move(*body);
    return r;
}

} // namespace vantry::shell
