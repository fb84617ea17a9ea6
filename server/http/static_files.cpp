#include "http/static_files.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "http/compress.h"
#include "http/errors.h"

namespace fs = std::filesystem;

namespace vantry::http {

// Each file is compressed once per encoding, at the slow setting, and kept while its size and time
// stay the same (a rebuild of the front end replaces them).
struct StaticFiles::Packed {
    struct Entry {
        std::uintmax_t size;
        fs::file_time_type mtime;
        std::string body;
    };
    std::mutex mutex;
    std::map<std::pair<std::string, Encoding>, Entry> entries;
};

namespace {
constexpr std::uintmax_t max_packed_file = 16u << 20; // larger files go as they are
}

StaticFiles::StaticFiles(std::string root) : packed_(std::make_shared<Packed>()) {
    if (root.empty()) return;
    std::error_code ec;
    auto canon = fs::canonical(root, ec);
    if (!ec && fs::is_directory(canon)) root_ = canon.string();
}

std::string content_type_for(const std::string& name) {
    static const std::pair<const char*, const char*> types[] = {{".html", "text/html; charset=utf-8"},
                                                                {".js", "text/javascript; charset=utf-8"},
                                                                {".mjs", "text/javascript; charset=utf-8"},
                                                                {".css", "text/css; charset=utf-8"},
                                                                {".json", "application/json"},
                                                                {".webmanifest", "application/manifest+json"},
                                                                {".svg", "image/svg+xml"},
                                                                {".png", "image/png"},
                                                                {".jpg", "image/jpeg"},
                                                                {".jpeg", "image/jpeg"},
                                                                {".webp", "image/webp"},
                                                                {".ico", "image/x-icon"},
                                                                {".icns", "image/icns"},
                                                                {".gif", "image/gif"},
                                                                {".woff", "font/woff"},
                                                                {".woff2", "font/woff2"},
                                                                {".ttf", "font/ttf"},
                                                                {".txt", "text/plain; charset=utf-8"},
                                                                {".map", "application/json"},
                                                                {".wasm", "application/wasm"}};
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        auto ext = name.substr(dot);
        for (auto& [e, t] : types)
            if (ext == e) return t;
    }
    return "application/octet-stream";
}

std::optional<std::string> StaticFiles::resolve(const std::string& path) const {
    if (root_.empty() || path.empty() || path[0] != '/') return std::nullopt;
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return std::nullopt;
    fs::path rel;
    std::stringstream in(path.substr(1));
    std::string seg;
    while (std::getline(in, seg, '/')) {
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") return std::nullopt;
        rel /= seg;
    }
    if (rel.empty()) rel = "index.html";
    std::error_code ec;
    auto full = fs::canonical(fs::path(root_) / rel, ec);
    if (ec) return std::nullopt;
    auto s = full.string();
    if (s.compare(0, root_.size(), root_) != 0 || (s.size() > root_.size() && s[root_.size()] != '/'))
        return std::nullopt; // a link pointing out of the folder
    if (fs::is_directory(full, ec)) {
        full /= "index.html";
        if (!fs::is_regular_file(full, ec)) return std::nullopt;
        return full.string();
    }
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    return s;
}

Response StaticFiles::serve(const Request& request) const {
    if (request.method != "GET" && request.method != "HEAD")
        return json_error(405, "method_not_allowed", "Only GET and HEAD are served here");
    if (root_.empty()) return json_error(404, "not_found", "Nothing is served at this path");
    auto file = resolve(request.path);
    bool fallback = false;
    if (!file) {
        file = resolve("/index.html");
        fallback = true;
        if (!file) return json_error(404, "not_found", "Nothing is served at this path");
    }
    std::error_code time_ec; // taken before the read, so a file replaced meanwhile is not kept as new
    auto mtime = fs::last_write_time(*file, time_ec);
    std::ifstream in(*file, std::ios::binary);
    if (!in) return json_error(404, "not_found", "Nothing is served at this path");
    std::stringstream buf;
    buf << in.rdbuf();
    Response r;
    r.status = 200;
    auto type = content_type_for(*file);
    r.headers.emplace_back("Content-Type", type);
    bool immutable = !fallback && request.path.rfind("/assets/", 0) == 0;
    r.headers.emplace_back("Cache-Control", immutable ? "public, max-age=31536000, immutable" : "no-cache");
    r.body = buf.str();
    if (r.body.size() >= min_compressed_bytes && r.body.size() <= max_packed_file && compressible_type(type)) {
        r.headers.emplace_back("Vary", "Accept-Encoding");
        auto e = choose_encoding(request.header("accept-encoding").value_or(""));
        if (e == Encoding::identity) return r;
        if (time_ec) return r;
        std::pair<std::string, Encoding> key{*file, e};
        std::string packed;
        {
            std::lock_guard lock(packed_->mutex);
            auto it = packed_->entries.find(key);
            if (it != packed_->entries.end() && it->second.size == r.body.size() && it->second.mtime == mtime)
                packed = it->second.body;
        }
        if (packed.empty()) {
            packed = compress(r.body, e, Effort::best);
            std::lock_guard lock(packed_->mutex);
            packed_->entries[key] = {r.body.size(), mtime, packed};
        }
        if (packed.size() < r.body.size()) {
            r.body = std::move(packed);
            r.headers.emplace_back("Content-Encoding", encoding_token(e));
        }
    }
    return r;
}

} // namespace vantry::http
