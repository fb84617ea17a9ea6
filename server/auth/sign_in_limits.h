#pragma once
// The limits on signing in that hold across instances (db/rate_limit.h): requests per client (its
// address as http/client_address.h tells it) on the mail and code endpoints, and sign-in mails per
// hour for the whole server. Each check runs on a leased connection before its transaction begins;
// a refusal is the 429 the client library reads, with the seconds to wait.
#include <libpq-fe.h>

#include <optional>

#include "config/settings.h"
#include "http/message.h"

namespace vantry::auth {

enum class SignInStep { mail_request, code_check };

std::optional<http::Response> refuse_client(PGconn* c, const config::Settings& s, const http::Request& r, SignInStep step);

// Takes one of the server's sign-in mails for the hour; give_back_mail when none was sent after all.
std::optional<http::Response> refuse_mail(PGconn* c, const config::Settings& s);
void give_back_mail(PGconn* c, const config::Settings& s);

} // namespace vantry::auth
