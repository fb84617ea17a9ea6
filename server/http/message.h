#pragma once
// The request and response that every handler of vantry-server sees. The transport (Beast) converts
// to and from these, so the REST, storage, auth and application handlers know nothing of sockets.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantry::http {

// A header value, or one element of a header's list, without the spaces and tabs around it.
inline std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

struct Request {
    std::string method;                         // "GET", "POST", ...
    std::string path;                           // decoded path without the mount prefix, e.g. "/tasks"
    std::string query;                          // raw query string, without '?'
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string remote_address; // peer IP as text, filled by the transport

    std::optional<std::string> header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        if (it == headers.end()) return std::nullopt;
        return it->second;
    }
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // added to the transport's own
    std::string body;                                         // JSON unless a header says otherwise
};

} // namespace vantry::http
