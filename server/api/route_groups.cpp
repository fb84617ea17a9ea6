#include "api/route_groups.h"

#include "api/notice_route.h"
#include "core/log.h"

#include <optional>

#include "db/pool.h"
#include "db/request_tx.h"

namespace vantry::api {
namespace {

// What the routes keep: the services outlive the routes, the Services record itself does not.
struct Deps {
    db::Pool& pool;
    std::string public_url;
};

bool is_uuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// A line break anywhere in the request (keys included) is refused before anything is read from it.
bool has_line_break(const nlohmann::json& value) {
    auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (value.is_string()) return breaks(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& [k, v] : value.items())
            if (breaks(k) || has_line_break(v)) return true;
    } else if (value.is_array()) {
        for (const auto& v : value)
            if (has_line_break(v)) return true;
    }
    return false;
}

std::optional<std::string> text_field(const nlohmann::json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Names from the database go into a subject line: control characters become spaces.
std::string one_line(std::string text) {
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

// Runs body in the caller's request transaction, after the assurance check every data call makes.
http::Response as_caller(const Deps& services, const Call& call, const std::function<http::Response(db::RequestTx&)>& body) {
    return db::run_in_request_tx(
        services.pool, call.caller,
        [&](db::RequestTx& tx) {
            if (!tx.caller.assurance_ok) return error_reply(403, "Confirm your second sign-in factor first");
            return body(tx);
        },
        [](const db::TxFailure& f) { return error_reply(f.status, f.message); });
}

db::Result run(db::RequestTx& tx, const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    return db::Result(tx.statements.exec(tx.conn, sql, values));
}

http::Response send_invite_email(const Deps& services, const Call& call) {
    if (has_line_break(call.body)) return error_reply(400, "Line breaks are not allowed here");
    auto invite = text_field(call.body, "inviteId");
    auto email = text_field(call.body, "email");
    if (!invite || !is_uuid(*invite)) return error_reply(400, "inviteId must be an invite id");
    if (!email || !is_single_address(*email)) return error_reply(400, "Give exactly one e-mail address");
    const std::string link = services.public_url + "/?join=" + *invite;
    return as_caller(services, call, [&](db::RequestTx& tx) {
        // The checks, the limits and the record of the mail are one definer function of the worker role.
        auto role = run(tx, "set local role vantry_worker", {});
        if (!role.ok()) {
            core::log("api", "invite mail: ", role.error());
            return error_reply(503, "The service is not available right now");
        }
        auto found = run(tx, "select group_name, sender_name from app_private.group_invite_mail($1::uuid, $2::uuid, $3)",
                         {call.caller.user_id, *invite, *email});
        if (!found.ok()) {
            auto state = found.sqlstate();
            if (state == "P0002") return error_reply(404, "No such invite in your groups");
            if (state == "P0429") {
                auto reply = error_reply(429, "Too many invite mails — try again later");
                reply.headers.emplace_back("Retry-After", "3600");
                return reply;
            }
            core::log("api", "invite mail: ", found.error());
            return error_reply(500, "Something went wrong — try again");
        }
        if (found.rows() != 1) return error_reply(404, "No such invite in your groups");
        auto mail = group_invite_mail(*email, found.get(0, 0), found.get(0, 1), link);
        // Queued in this transaction: the outbox sends it once the record of it commits.
        auto queued = run(tx, "select app_private.queue_mail($1, $2, $3, $4, $5)",
                          {mail.to, mail.subject, mail.text, mail.html, mail.link});
        if (!queued.ok()) {
            if (queued.sqlstate() == "22023") return error_reply(400, "Give exactly one e-mail address");
            core::log("api", "invite mail: ", queued.error());
            return error_reply(500, "Something went wrong — try again");
        }
        return json_reply(200, {{"ok", true}});
    });
}

} // namespace

bool is_single_address(const std::string& address) {
    if (address.empty() || address.size() > 254) return false;
    auto at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) return false;
        if (std::string_view("<>()[]\\,;:\"'").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    std::string_view domain(address.c_str() + at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find('.') == std::string_view::npos ||
        domain.find("..") != std::string_view::npos)
        return false;
    for (char c : domain)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    return true;
}

mail::Mail group_invite_mail(const std::string& to, const std::string& group_name, const std::string& sender_name,
                             const std::string& link) {
    mail::Mail m;
    m.to = to;
    m.subject = one_line(sender_name) + " invited you to join " + one_line(group_name) + " on Vantry";
    m.text = sender_name + " invited you to join the group \"" + group_name +
             "\" on Vantry.\n\n"
             "Open this link to join:\n" +
             link +
             "\n\n"
             "If you weren't expecting this invite, you can ignore this mail.\n";
    m.html = "<p>" + mail::html_escape(sender_name) + " invited you to join the group <strong>" + mail::html_escape(group_name) +
             "</strong> on Vantry.</p>\n<p><a href=\"" + mail::html_escape(link) +
             "\">Join the group</a></p>\n"
             "<p>If you weren't expecting this invite, you can ignore this mail.</p>\n";
    m.link = link;
    return m;
}

void add_group_routes(Server& server, Services& services) {
    Deps deps{services.pool, services.settings.public_url};
    server.add_route("/send-group-invite-email", [deps](const Call& c) { return send_invite_email(deps, c); });
    server.add_route(
        "/notify-group-event",
        notice_route(services.pool, {{{"groupId", {}}, {"eventName", {}, true, false}, {"eventDate", {}, true, false}},
                                     "select app_private.is_group_member($1::uuid, auth.uid())",
                                     "No such group of yours"}));
    // Read as the caller: the row rules show an offer only to its two parties.
    server.add_route(
        "/notify-ownership-transfer",
        notice_route(services.pool, {{{"transferId", {}}, {"kind", {"requested", "accepted", "declined"}, false, false}},
                                     "select exists (select 1 from public.group_ownership_transfers where id = $1::uuid)",
                                     "No such offer of yours"}));
}

} // namespace vantry::api
