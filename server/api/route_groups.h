#pragma once
// The groups routes of /api: the invite mail and the two notices. The notices write nothing (the
// database makes notifications with the events themselves); they only confirm the caller's part.
#include <string>

#include "api/api.h"
#include "services.h"

namespace vantry::api {

void add_group_routes(Server& server, Services& services);

// Exposed for tests.
bool is_single_address(const std::string& address);
mail::Mail group_invite_mail(const std::string& to, const std::string& group_name, const std::string& sender_name,
                             const std::string& link);

} // namespace vantry::api
