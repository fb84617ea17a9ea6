#pragma once
// A request head read by Beast, as handlers see it (message.h): header names in lower case,
// repeated fields joined with ", ". The transport uses it; so does the HTTP reader's fuzz harness.
#include <string>

#include <boost/beast/http/message.hpp>

#include "http/message.h"

namespace vantry::http {

Request to_request(const boost::beast::http::request_header<>& head, std::string path, std::string query,
                   const std::string& peer);

} // namespace vantry::http
