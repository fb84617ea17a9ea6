/*
 * Routes each /storage/v1 request to one endpoint by its path prefix and method, and checks object
 * names. handle requires "/object/" and then tries the public prefix, which serves only reads.
 * Next it tries the sign prefix, where GET and HEAD read a signed address and POST creates one.
 * Anything else is a plain object path. split_target splits the remainder into a bucket and a name
 * and refuses bad bucket ids. Every endpoint gets the same Runner, so all of its statements run on
 * the caller's transaction connection.
 */
#include "storage/storage.h"

#include <cstring>

#include "storage/storage_common.h"

namespace vantry::storage {

Service::Service(Settings settings) : settings_(std::move(settings)) {}

std::string Service::name_problem(const std::string& name) const {
    if (name.empty()) return "The object name is empty";
    if (name.size() > settings_.max_name_bytes) return "The object name is too long";
    if (!valid_utf8(name)) return "The object name is not valid text";
    if (name.front() == '/') return "The object name must not start with /";
    if (name.back() == '/') return "The object name must not end with /";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return "The object name holds a control character";
        if (c == '\\') return "The object name must not hold a backslash";
    }
    // Walks the segments between slashes, so "a//b" yields an empty second part and is refused.
    // The loop runs while start <= size so that the segment after the last slash is checked too.
    // Because the name cannot end with '/', start passes size only after that final segment.
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        auto part = std::string_view(name).substr(start, end - start);
        if (part.empty()) return "The object name has an empty folder";
        if (part == "." || part == "..") return "The object name must not hold . or .. folders";
        start = end + 1;
    }
    return {};
}

Outcome Service::handle(PGconn* conn, const http::Request& request, db::StatementCache* statements) const {
    const Runner run{conn, statements};
    const std::string& path = request.path;
    const std::string& method = request.method;
    // Paths outside /object/ answer a real HTTP 404, while most object errors go out as HTTP 400
    // with the code in statusCode.
    if (!path.starts_with("/object/")) return fail("404", "not_found", "Route not found", 404);
    const std::string_view rest = std::string_view(path).substr(std::strlen("/object/"));

    // Public and signed addresses are fetched without any token.
    if (rest.starts_with("public/") && (method == "GET" || method == "HEAD")) {
        // 7 is the length of "public/". An invalid bucket id is answered as a missing bucket.
        auto t = split_target(rest.substr(7));
        if (!t) return bucket_missing();
        return read_public(run, *t, request);
    }
    if (rest.starts_with("sign/")) {
        auto t = split_target(rest.substr(5));
        if (!t) return bucket_missing();
        if (method == "GET" || method == "HEAD") return read_signed(run, *t, request);
        if (method != "POST") return fail("405", "InvalidRequest", "Method not allowed", 405);
        return sign(run, *t, request);
    }

    std::string_view target_text = rest;
    // Only GET drops the 14-character "authenticated/" prefix. For HEAD or a write it stays, so
    // "authenticated" is then taken as the bucket id.
    if (target_text.starts_with("authenticated/") && method == "GET") target_text.remove_prefix(14);
    auto t = split_target(target_text);
    if (!t) return bucket_missing();
    if (method == "GET" || method == "HEAD") return download(run, *t, request);
    if (method == "DELETE") return remove(run, *t, request);
    if (method != "POST" && method != "PUT") return fail("405", "InvalidRequest", "Method not allowed", 405);
    return upload(run, *t, request);
}

} // namespace vantry::storage
