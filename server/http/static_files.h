#pragma once
// The built front end, served from a folder at "/". Unknown page paths get index.html so the
// single-page application handles them.
#include <memory>
#include <optional>
#include <string>

#include "http/message.h"

namespace vantry::http {

class StaticFiles {
public:
    explicit StaticFiles(std::string root);
    bool enabled() const { return !root_.empty(); }
    Response serve(const Request& request) const; // path is the full decoded path

    // The file under root for a request path, or nullopt if the path tries to leave root or names
    // no regular file. Exposed for tests.
    std::optional<std::string> resolve(const std::string& path) const;

private:
    struct Packed; // compressed forms of the files served so far
    std::string root_;
    std::shared_ptr<Packed> packed_;
};

std::string content_type_for(const std::string& file_name);

} // namespace vantry::http
