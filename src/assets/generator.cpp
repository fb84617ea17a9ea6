// Build-time generator of the asset table: compresses every file of the front end's build folder with
// Brotli, computes the script hashes and writes a C++ source holding a perfect-hash map keyed by path.
//   vantry_asset_gen <build folder> <output.cpp> <qualified function name>
#include "phf_build.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
    std::string path; // "/assets/x.js"
    std::string raw;
    std::string stored;
};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string brotli(const std::string& raw) {
    std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    if (size == 0) size = raw.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

std::string csp_sha256(const std::string& raw) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(raw.data(), raw.size(), digest, &len, EVP_sha256(), nullptr)) throw std::runtime_error("sha256 failed");
    std::string b64(4 * ((len + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
    b64.resize(static_cast<std::size_t>(n));
    return "'sha256-" + b64 + "'";
}

// The module the page shell loads: its first module script under assets/, whatever the build named it.
std::optional<std::string> application_module(const std::vector<File>& files) {
    auto index = std::find_if(files.begin(), files.end(), [](const File& f) { return f.path == "/index.html"; });
    if (index != files.end()) {
        static const std::regex script(R"(<script\b[^>]*>)", std::regex::icase);
        static const std::regex module(R"(\btype\s*=\s*["']?module\b)", std::regex::icase);
        static const std::regex src(R"(\bsrc\s*=\s*["']([^"']+)["'])", std::regex::icase);
        for (std::sregex_iterator it(index->raw.begin(), index->raw.end(), script), end; it != end; ++it) {
            const std::string tag = it->str();
            std::smatch m;
            if (!std::regex_search(tag, module) || !std::regex_search(tag, m, src)) continue;
            std::string p = m[1].str();
            if (p.rfind("./", 0) == 0) p.erase(0, 1);
            if (p.front() != '/') p.insert(0, "/");
            if (p.rfind("/assets/", 0) == 0) return p;
        }
    }
    // No page shell naming it: the one script under assets/, if there is exactly one.
    std::optional<std::string> only;
    for (const auto& f : files) {
        if (f.path.rfind("/assets/", 0) != 0 || !f.path.ends_with(".js")) continue;
        if (only) return std::nullopt;
        only = f.path;
    }
    return only;
}

std::string c_string(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void write_bytes(std::ostream& os, const std::string& bytes) {
    int col = 0;
    for (unsigned char c : bytes) {
        os << static_cast<unsigned>(c) << ',';
        if (++col == 32) {
            os << '\n';
            col = 0;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: vantry_asset_gen <build folder> <output.cpp> <qualified function name>\n";
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path output = argv[2];
    const std::string function = argv[3];
    try {
        if (!fs::is_directory(dist) || fs::is_empty(dist)) {
            std::cerr << "error: the front end's build folder " << dist
                      << " is missing or empty: build the web first (npm run build:web, or bash scripts/build.sh)\n";
            return 1;
        }
        std::vector<File> files;
        for (const auto& e : fs::recursive_directory_iterator(dist)) {
            if (!e.is_regular_file()) continue;
            File f;
            f.path = "/" + fs::relative(e.path(), dist).generic_string();
            f.raw = read_all(e.path());
            f.stored = brotli(f.raw);
            files.push_back(std::move(f));
        }
        if (files.empty()) throw std::runtime_error("no files in " + dist.string());
        std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });

        std::vector<std::string> keys;
        for (const auto& f : files) keys.push_back(f.path);
        const auto layout = vantry::assets::build_phf(keys);

        std::vector<std::string> hashes;
        if (auto module = application_module(files)) {
            auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == *module; });
            if (it == files.end()) throw std::runtime_error("index.html names " + *module + ", which is not in the build");
            hashes.push_back(csp_sha256(it->raw));
        } else {
            std::cerr << "warning: no application module found under /assets/\n";
        }
        auto sw = std::find_if(files.begin(), files.end(), [](const File& f) { return f.path == "/sw.js"; });
        if (sw != files.end()) hashes.push_back(csp_sha256(sw->raw));

        const auto sep = function.rfind("::");
        const std::string ns = sep == std::string::npos ? "" : function.substr(0, sep);
        const std::string name = sep == std::string::npos ? function : function.substr(sep + 2);

        std::ostringstream os;
        os << "// Generated by vantry_asset_gen from " << dist.generic_string() << "; do not edit.\n"
           << "#include \"frontend_assets.h\"\n\nnamespace {\nusing namespace vantry::assets;\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            os << "alignas(8) const std::uint8_t stored_" << i << "[] = {\n";
            write_bytes(os, files[i].stored);
            os << "};\n";
        }
        os << "constexpr Displacement disps[] = {";
        for (const auto& d : layout.disps) os << '{' << d.d1 << "u," << d.d2 << "u},";
        os << "};\nconst AssetEntry entries[] = {\n";
        for (std::size_t slot = 0; slot < layout.order.size(); ++slot) {
            const auto i = layout.order[slot];
            os << "    {" << c_string(files[i].path) << ", StoredBytes(stored_" << i << ", " << files[i].stored.size() << ")},\n";
        }
        os << "};\n";
        if (!hashes.empty()) {
            os << "constexpr CspHash global_hashes[] = {\n";
            for (const auto& h : hashes) os << "    {CspHashKind::script, " << c_string(h) << "},\n";
            os << "};\n";
        }
        os << "} // namespace\n\n";
        if (!ns.empty()) os << "namespace " << ns << " {\n";
        os << "vantry::assets::FrontendAssets " << name << "() noexcept {\n"
           << "    vantry::assets::FrontendAssets a;\n"
           << "    a.assets = {" << layout.key << "ULL, disps, entries};\n";
        if (!hashes.empty()) os << "    a.global_hashes = global_hashes;\n";
        os << "    return a;\n}\n";
        if (!ns.empty()) os << "} // namespace " << ns << "\n";

        const fs::path tmp = output.string() + ".tmp";
        std::ofstream(tmp, std::ios::binary) << os.str();
        fs::rename(tmp, output);
        std::size_t raw = 0, stored = 0;
        for (const auto& f : files) raw += f.raw.size(), stored += f.stored.size();
        std::cout << "asset table: " << files.size() << " files, " << stored << " bytes stored for " << raw << "\n";
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
