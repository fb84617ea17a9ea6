#pragma once
// JSON error replies. One shape is readable by every part of the client library: auth reads
// code/msg, REST reads code/message/details/hint, storage reads message/statusCode.
#include <string>

#include "http/message.h"

namespace vantry::http {

Response json_error(int status, const std::string& code, const std::string& message);
Response json_reply(int status, const std::string& json_body);

} // namespace vantry::http
