#include "http/errors.h"

#include <nlohmann/json.hpp>

namespace vantry::http {

Response json_error(int status, const std::string& code, const std::string& message) {
    nlohmann::json body = {{"code", code},
                           {"error_code", code},
                           {"msg", message},
                           {"message", message},
                           {"details", nullptr},
                           {"hint", nullptr},
                           {"statusCode", std::to_string(status)}};
    return json_reply(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response json_reply(int status, const std::string& json_body) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    r.body = json_body;
    return r;
}

} // namespace vantry::http
