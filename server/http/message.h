#pragma once
// The request and response that every handler of vantry-server sees. The transport (Beast) converts
// to and from these, so the REST, storage, auth and application handlers know nothing of sockets.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantry::http {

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
