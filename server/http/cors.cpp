#include "http/cors.h"

#include <algorithm>

#include "http/errors.h"

namespace vantry::http {

namespace {
const char* allow_headers = "apikey, authorization, x-client-info, x-supabase-api-version, content-type, prefer, accept-profile, "
                            "content-profile, x-upsert, cache-control, x-metadata, x-retry-count, range, accept";
}

bool Cors::allowed(const std::string& origin) const {
    return std::find(allowed_.begin(), allowed_.end(), origin) != allowed_.end();
}

std::vector<std::pair<std::string, std::string>> Cors::response_headers(const std::optional<std::string>& origin) const {
    std::vector<std::pair<std::string, std::string>> h;
    h.emplace_back("Vary", "Origin");
    if (!origin || !allowed(*origin)) return h;
    h.emplace_back("Access-Control-Allow-Origin", *origin);
    h.emplace_back("Access-Control-Expose-Headers", "Content-Range, X-Supabase-Api-Version");
    return h;
}

Response Cors::preflight(const Request& request) const {
    auto origin = request.header("origin");
    if (!origin || !allowed(*origin)) return json_error(403, "cors_origin_not_allowed", "This origin may not call the API");
    Response r;
    r.status = 204;
    r.headers.emplace_back("Access-Control-Allow-Origin", *origin);
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    r.headers.emplace_back("Access-Control-Allow-Headers", allow_headers);
    r.headers.emplace_back("Access-Control-Max-Age", "86400");
    r.headers.emplace_back("Vary", "Origin");
    return r;
}

} // namespace vantry::http
