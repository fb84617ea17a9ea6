/*
 * Implements the Session state machine and the filter helpers the Hub matches rows with. receive
 * parses each client frame, answers heartbeats, sends phx_join to join, phx_leave to drop_channel
 * and access_token to switch_caller, and acknowledges anything else. join checks topic, limits,
 * token and every postgres_changes entry before building a Feed, recording its tables with the
 * Hub, filing it in the Hub's index and replying with the binding ids. A user's Hub claim is taken
 * at the socket's first channel as that user and released when the last one goes; the address
 * claim is taken in create and released in leave_all. Methods the Hub calls lock mutex_ and act
 * only while the feed passed in is still the one joined.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "http/client_json.h"
#include "realtime/realtime.h"
#include "core/api_error.h"

namespace vantry::realtime {
namespace {

using json = nlohmann::json;

// Accepts 1 to 63 letters, digits or underscores, not starting with a digit: "user_id" passes,
// "1col" and "a.b" fail.
bool valid_column(std::string_view s) {
    if (s.empty() || s.size() > 63) return false;
    if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Strings come back raw, booleans as true/false, null as "null", and numbers, objects and arrays
// as their JSON text.
std::string cell_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "null";
    return v.dump();
}

// The whole string must parse: "12abc" and "" give nullopt. strtod also takes leading spaces, hex,
// inf and nan, so " 5" gives 5.
std::optional<double> number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return d;
}

// Numeric when both sides parse, otherwise by bytes: "9" against "10" gives -1, where a text
// comparison would give 1.
int compare(const std::string& a, const std::string& b) {
    auto x = number(a), y = number(b);
    if (x && y) return *x < *y ? -1 : *x > *y ? 1 : 0;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

bool equal(const json& cell, const std::string& value) {
    if (cell.is_string()) return cell.get_ref<const std::string&>() == value; // the common case, without a copy
    auto text = cell_text(cell);
    if (cell.is_number()) return compare(text, value) == 0;
    // The value is lowercased first, so "T", "t" and "TRUE" all equal a true cell.
    if (cell.is_boolean()) {
        auto v = value;
        for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text == v || (text == "true" && v == "t") || (text == "false" && v == "f");
    }
    return text == value;
}

json bad_request(const std::string& reason) { return {{"reason", reason}}; }

// %.17g keeps every double distinct and writes equal ones alike: 5 and 5.0 both give "n:5".
std::string number_key(double d) {
    if (d == 0) d = 0; // -0 equals 0
    char text[40];
    std::snprintf(text, sizeof text, "n:%.17g", d);
    return text;
}

// The user a channel counts for ("" for none).
const std::string& user_of(const Session::Subscriber& caller) {
    // A static empty string, so the returned reference stays valid after the call.
    static const std::string none;
    return caller.principal.signed_in() ? caller.principal.user_id : none;
}

} // namespace

// Each way a cell could equal the value gets a key: "1" gives s:1 and n:1, "t" gives s:t and b:t,
// "abc" only s:abc.
std::vector<std::string> equality_keys(const std::string& value) {
    std::vector<std::string> keys{"s:" + value};
    if (auto d = number(value)) {
        // compare sets NaN against any number to 0, so no single number key could stand for it.
        if (std::isnan(*d)) return {}; // equal to every number
        keys.push_back(number_key(*d));
    }
    std::string lower = value;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true" || lower == "t") keys.push_back("b:t");
    if (lower == "false" || lower == "f") keys.push_back("b:f");
    return keys;
}

// One key per cell, matching one of equality_keys exactly when equal() holds: a number cell 1
// gives n:1, and a null cell gives s:null, which the value "null" also produces.
std::string equality_key(const json& cell) {
    if (cell.is_boolean()) return cell.get<bool>() ? "b:t" : "b:f";
    auto text = cell_text(cell);
    if (cell.is_number())
        if (auto d = number(text)) return number_key(*d);
    return "s:" + text;
}

std::optional<std::vector<Condition>> parse_filter(std::string_view filter, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<std::vector<Condition>> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::vector<Condition> out;
    try {
        out = core::parse_condition_list(filter);
    } catch (const core::ApiError& e) { return fail(std::string("filter must look like column=operator.value: ") + e.what()); }
    static const std::vector<std::string> ops{"eq", "neq", "lt", "lte", "gt", "gte", "in"};
    for (const auto& c : out) {
        if (!valid_column(c.column)) return fail("filter has an invalid column name");
        if (std::find(ops.begin(), ops.end(), c.op) == ops.end()) return fail("filter operator " + c.op + " is not supported");
        // Every condition needs at least one value, since row_matches reads values.front() for
        // every operator.
        if (c.values.empty()) return fail("in needs a list: in.(a,b)");
    }
    return out;
}

bool row_matches(const std::vector<Condition>& conditions, const json& row) {
    // A row that is not an object meets only an empty filter.
    if (!row.is_object()) return conditions.empty();
    for (const auto& c : conditions) {
        auto it = row.find(c.column);
        // A column the row lacks fails the condition, whatever the operator.
        if (it == row.end()) return false;
        const json& cell = *it;
        const std::string& v = c.values.front();
        bool pass = false;
        if (c.op == "eq")
            pass = equal(cell, v);
        else if (c.op == "neq")
            pass = !cell.is_null() && !equal(cell, v);
        else if (c.op == "in")
            pass = std::any_of(c.values.begin(), c.values.end(), [&](auto& x) { return equal(cell, x); });
        else if (cell.is_null())
            pass = false;
        else {
            // A number cell against a numeric value compares as numbers: a cell 10 with gt.9
            // passes.
            int cmp = compare(cell_text(cell), v);
            pass = c.op == "lt" ? cmp < 0 : c.op == "lte" ? cmp <= 0 : c.op == "gt" ? cmp > 0 : cmp >= 0;
        }
        if (!pass) return false;
    }
    return true;
}

std::shared_ptr<Session> Session::create(Hub& hub, Send send, TokenVerifier verify, std::string apikey, std::string client) {
    // Constructed with new because the constructor is private; hub_ is set afterwards because the
    // constructor does not take the hub.
    std::shared_ptr<Session> session(new Session(std::move(send), std::move(verify), std::move(apikey)));
    session->hub_ = &hub;
    // A socket past its address's share stays open, but each of its joins is refused with the reason.
    session->client_counted_ = client.empty() || hub.claim_client(client);
    session->client_ = std::move(client);
    // The session is attached only once its hub, address and count are set.
    hub.attach(session);
    return session;
}

Session::~Session() { leave_all(); }

Session::Session(Send send, TokenVerifier verify, std::string apikey) : send_(std::move(send)), verify_(std::move(verify)) {
    // The key is verified once; key_caller_ then stays until end_session clears it.
    if (verify_ && !apikey.empty()) key_caller_ = verify_(apikey);
}

void Session::send_frame(const json& frame) {
    // Nothing is sent once close has run.
    if (closed_) return;
    send_(frame.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Session::reply(const json& join_ref, const json& ref, const std::string& topic, const char* status, json response) {
    send_frame(json::array({join_ref, ref, topic, "phx_reply", {{"status", status}, {"response", std::move(response)}}}));
}

void Session::receive(std::string_view text) {
    auto parsed = http::parse_client_json(text, {16, 256 * 1024});
    // Oversized or too deeply nested frames (depth 16, 256 KiB) get an error on the phoenix topic
    // with null refs, since their refs cannot be read.
    if (parsed.refusal == http::ClientJson::Refusal::too_deep || parsed.refusal == http::ClientJson::Refusal::too_large) {
        std::lock_guard lock(mutex_);
        send_frame(json::array(
            {nullptr, nullptr, "phoenix", "phx_reply", {{"status", "error"}, {"response", bad_request(parsed.message())}}}));
        return;
    }
    const json& frame = parsed.value;
    // Anything that is not a five-element array with text topic and event is ignored silently.
    if (frame.is_discarded() || !frame.is_array() || frame.size() != 5 || !frame[2].is_string() || !frame[3].is_string())
        return; // not a frame of this protocol: nothing to answer
    const json& join_ref = frame[0];
    const json& ref = frame[1];
    const std::string topic = frame[2].get<std::string>();
    const std::string event = frame[3].get<std::string>();
    // A non-object payload becomes empty, so a join carrying one has no access_token and falls
    // back to the key's identity.
    const json payload = frame[4].is_object() ? frame[4] : json::object();

    std::lock_guard lock(mutex_);
    // close may have run between parsing and taking the lock.
    if (closed_) return;
    if (topic == "phoenix") {
        if (event == "heartbeat") reply(join_ref, ref, topic, "ok", json::object());
        return;
    }
    if (event == "phx_join") {
        join(join_ref, ref, topic, payload);
        return;
    }
    // A frame without a ref to reply to gets no answer for an unknown topic.
    auto channel = channels_.find(topic);
    if (channel == channels_.end()) {
        if (!ref.is_null()) reply(join_ref, ref, topic, "error", bad_request("unmatched topic"));
        return;
    }
    if (event == "phx_leave") {
        drop_channel(channel);
        reply(join_ref, ref, topic, "ok", json::object());
        return;
    }
    if (event == "access_token") {
        // A token that does not verify leaves the channel with the key's identity, never the old token's.
        std::optional<core::Principal> caller;
        auto token = payload.find("access_token");
        // A missing or non-text token leaves caller empty, which is handled like a token that
        // fails to verify.
        if (token != payload.end() && token->is_string() && verify_) caller = verify_(token->get<std::string>());
        const std::string name = topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic;
        const char* problem = nullptr;
        if (!caller) {
            problem = "Invalid access token: the channel continues without it";
            // Falls back to the key's identity, or to anonymous once end_session has cleared it.
            switch_caller(channel->second, Subscriber::of(key_caller_.value_or(core::Principal::anonymous_caller())));
        } else if (!switch_caller(channel->second, Subscriber::of(std::move(*caller)))) {
            problem = "Too many change feed connections for this user: the channel continues without the token";
        }
        // The error is sent under the channel's join ref with a null ref, since it answers no
        // push.
        if (problem)
            send_frame(
                json::array({channel->second.feed->join_ref,
                             nullptr,
                             topic,
                             "system",
                             {{"status", "error"}, {"extension", "postgres_changes"}, {"channel", name}, {"message", problem}}}));
        return;
    }
    // Broadcast and presence are not offered; their pushes are acknowledged and dropped.
    if (!ref.is_null()) reply(join_ref, ref, topic, "ok", json::object());
}

void Session::join(const json& join_ref, const json& ref, const std::string& topic, const json& payload) {
    // The topic must start with "realtime:" and name something after it: "realtime:" alone is
    // refused.
    if (topic.rfind("realtime:", 0) != 0 || topic.size() == 9) {
        reply(join_ref, ref, topic, "error", bad_request("topic must be realtime:<channel>"));
        return;
    }
    const std::string name = topic.substr(9);
    const auto& limits = hub_->limits();
    // Set in create: this socket's address had too many sockets when it opened.
    if (!client_counted_) {
        reply(join_ref, ref, topic, "error",
              bad_request("Too many change feed connections from this address (at most " +
                          std::to_string(limits.sockets_per_client) + ")"));
        return;
    }
    // A rejoin replaces its topic, so it does not count toward the channel limit.
    const bool rejoin = channels_.count(topic) > 0;
    if (!rejoin && channels_.size() >= limits.channels_per_socket) {
        reply(join_ref, ref, topic, "error",
              bad_request("Too many channels on this connection (at most " + std::to_string(limits.channels_per_socket) + ")"));
        return;
    }
    std::optional<core::Principal> caller;
    auto token = payload.find("access_token");
    // A text token must verify, with no fallback to the key; only a missing or non-text token uses
    // the key's identity.
    if (token != payload.end() && token->is_string()) {
        if (verify_) caller = verify_(token->get<std::string>());
    } else {
        caller = key_caller_;
    }
    if (!caller) {
        reply(join_ref, ref, topic, "error", bad_request("Unauthorized: the access token is not valid"));
        return;
    }
    // Missing config or postgres_changes gives an empty list, so the join succeeds with no
    // bindings and records nothing.
    const json config = payload.contains("config") && payload["config"].is_object() ? payload["config"] : json::object();
    const json changes = config.contains("postgres_changes") ? config["postgres_changes"] : json::array();
    if (!changes.is_array()) {
        reply(join_ref, ref, topic, "error", bad_request("postgres_changes must be a list"));
        return;
    }
    if (changes.size() > limits.bindings_per_join) {
        reply(join_ref, ref, topic, "error",
              bad_request("Too many postgres_changes entries (at most " + std::to_string(limits.bindings_per_join) + ")"));
        return;
    }
    // With another topic holding 3 bindings and this one rejoining with 6 under a limit of 10,
    // held is 3 and 3 + 6 = 9 passes.
    std::size_t held = 0; // a rejoin replaces its topic's bindings
    for (const auto& [held_topic, c] : channels_)
        if (held_topic != topic) held += c.feed->bindings.size();
    if (held + changes.size() > limits.bindings_per_socket) {
        reply(join_ref, ref, topic, "error",
              bad_request("Too many postgres_changes entries on this connection (at most " +
                          std::to_string(limits.bindings_per_socket) + ")"));
        return;
    }
    auto feed = std::make_shared<Feed>();
    feed->session = weak_from_this();
    feed->topic = topic;
    // A text join ref is kept as is, null becomes "", and any other JSON is dumped, so 7 becomes
    // "7".
    feed->join_ref = join_ref.is_string() ? join_ref.get<std::string>() : (join_ref.is_null() ? "" : join_ref.dump());
    Channel channel;
    channel.caller = Subscriber::of(std::move(*caller));
    // The change frame's fixed part is built once per join, for example
    // ["1",null,"realtime:x","postgres_changes",{"ids": with a null ref when join_ref is "".
    channel.frame_head = "[" + json(feed->join_ref.empty() ? json(nullptr) : json(feed->join_ref)).dump() + ",null," +
                         json(topic).dump(-1, ' ', false, json::error_handler_t::replace) + ",\"postgres_changes\",{\"ids\":";
    auto echo = json::array();
    for (const auto& entry : changes) {
        // Absent or null fields read as "", non-text ones as nullopt; an entry that is not an
        // object reads as all "" and then fails the schema check.
        auto text = [&](const char* key) -> std::optional<std::string> {
            if (!entry.is_object() || !entry.contains(key) || entry[key].is_null()) return std::string();
            if (!entry[key].is_string()) return std::nullopt;
            return entry[key].get<std::string>();
        };
        auto event = text("event"), schema = text("schema"), table = text("table"), filter = text("filter");
        if (!event || !schema || !table || !filter) {
            reply(join_ref, ref, topic, "error", bad_request("postgres_changes entries hold text values"));
            return;
        }
        // The event is uppercased only for the check; the binding keeps it as sent, so "insert"
        // passes and is stored as "insert".
        std::string upper = *event;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != "*" && upper != "INSERT" && upper != "UPDATE" && upper != "DELETE") {
            reply(join_ref, ref, topic, "error", bad_request("event must be *, INSERT, UPDATE or DELETE"));
            return;
        }
        if (schema->empty()) {
            reply(join_ref, ref, topic, "error", bad_request("postgres_changes entries need a schema"));
            return;
        }
        Binding b;
        b.event = *event;
        b.schema = *schema;
        // An empty table is kept as "": the binding covers the whole schema.
        b.table = *table;
        if (filter->size() > limits.filter_bytes) {
            reply(join_ref, ref, topic, "error",
                  bad_request("Invalid filter: longer than " + std::to_string(limits.filter_bytes) + " characters"));
            return;
        }
        if (!filter->empty()) {
            std::string why;
            auto conditions = parse_filter(*filter, &why);
            if (!conditions) {
                reply(join_ref, ref, topic, "error", bad_request("Invalid filter: " + why));
                return;
            }
            b.filter = *filter;
            b.conditions = std::move(*conditions);
        }
        // Ids come from the Hub's counter, so they are unique across every socket of the process.
        b.id = hub_->next_binding_id();
        json out = {{"event", b.event}, {"schema", b.schema}};
        // The table is echoed only when the client sent one.
        if (entry.contains("table") && !entry["table"].is_null()) out["table"] = b.table;
        if (b.filter) out["filter"] = *b.filter;
        out["id"] = b.id;
        echo.push_back(std::move(out));
        feed->bindings.push_back(std::move(b));
    }
    // The user is claimed only after every entry has passed, so a refused entry never leaves a
    // claim behind.
    if (!take_user(*channel.caller)) {
        reply(join_ref, ref, topic, "error",
              bad_request("Too many change feed connections for this user (at most " + std::to_string(limits.sockets_per_user) +
                          ")"));
        return;
    }
    // A second join of a topic replaces the first.
    if (auto old = channels_.find(topic); old != channels_.end()) drop_channel(old);
    const bool listens = !feed->bindings.empty();
    // Changes of a table are logged only once some instance has recorded that it listens to it (when
    // the record cannot be written now, the Listener writes it again at once).
    if (listens) hub_->listen_to(feed->bindings);
    // channels_ gets the channel before the index gets the feed, so a change found through the
    // index finds the channel; the Hub's caller_of and push_change wait on mutex_ held here.
    channel.feed = feed;
    channels_.emplace(topic, std::move(channel));
    hub_->listen(std::move(feed));
    // The system message comes only after the ok reply, and only when something is listened to.
    reply(join_ref, ref, topic, "ok", {{"postgres_changes", echo}});
    if (listens)
        send_frame(json::array(
            {join_ref,
             nullptr,
             topic,
             "system",
             {{"message", "Subscribed to PostgreSQL"}, {"status", "ok"}, {"extension", "postgres_changes"}, {"channel", name}}}));
}

void Session::close() {
    std::lock_guard lock(mutex_);
    // closed_ is set first, so nothing is sent while the channels are dropped.
    closed_ = true;
    leave_all();
}

void Session::leave_all() {
    for (auto it = channels_.begin(); it != channels_.end();) it = drop_channel(it);
    // Resetting client_counted_ afterwards keeps the address claim from being released twice.
    if (client_counted_ && !client_.empty()) hub_->release_client(client_);
    client_counted_ = false;
}

bool Session::take_user(const Subscriber& caller) {
    const auto& user = user_of(caller);
    // Signed-out callers are never counted.
    if (user.empty()) return true;
    auto it = user_channels_.find(user);
    if (it != user_channels_.end()) {
        ++it->second;
        return true;
    }
    // Only the first channel as a user claims a Hub count: a second channel as the same user
    // raises the local count from 1 to 2 and cannot be refused.
    if (!hub_->claim_user(user)) return false;
    user_channels_.emplace(user, 1);
    return true;
}

void Session::drop_user(const Subscriber& caller) {
    const auto& user = user_of(caller);
    if (user.empty()) return;
    auto it = user_channels_.find(user);
    // The Hub's count is released only when the user's last channel on this socket goes.
    if (it == user_channels_.end() || --it->second > 0) return;
    user_channels_.erase(it);
    hub_->release_user(user);
}

Session::Channels::iterator Session::drop_channel(Channels::iterator it) {
    // The feed leaves the index before the channel goes, and the iterator after the erased one is
    // returned so loops can go on.
    hub_->unlisten(it->second.feed.get());
    drop_user(*it->second.caller);
    return channels_.erase(it);
}

bool Session::switch_caller(Channel& channel, std::shared_ptr<const Subscriber> caller) {
    // The new caller is taken before the old is dropped, so switching between two tokens of one
    // user keeps its claim.
    bool kept = take_user(*caller);
    if (!kept) {
        caller = Subscriber::of(key_caller_.value_or(core::Principal::anonymous_caller()));
        // When the key's user is over its limit too, the channel falls back to anonymous, which is
        // never counted.
        if (!take_user(*caller)) caller = Subscriber::of(core::Principal::anonymous_caller());
    }
    drop_user(*channel.caller);
    channel.caller = std::move(caller);
    return kept;
}

namespace {
std::string identity_of(const core::Principal& caller) {
    // claims_text reads the claims from just past the role and this newline.
    return caller.role + "\n" + caller.claims.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string brief_claims_of(const core::Principal& caller) {
    // Non-object claims give "{}".
    json few = json::object();
    if (caller.claims.is_object())
        for (const char* name : {"sub", "role", "aal"})
            if (auto it = caller.claims.find(name); it != caller.claims.end()) few[name] = *it;
    return few.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Subscriber::uid of these claims.
std::optional<std::string> reader_uid(const json& claims) {
    if (!claims.is_object()) return std::nullopt;
    auto sub = claims.find("sub");
    // No sub, null or "" means no user (""); a non-text sub gives nullopt.
    if (sub == claims.end() || sub->is_null()) return "";
    if (!sub->is_string()) return std::nullopt;
    const auto& id = sub->get_ref<const std::string&>();
    if (id.empty()) return "";
    // Only a 36-character lowercase hex id with dashes at 8, 13, 18 and 23 is kept; an uppercase
    // one gives nullopt.
    if (id.size() != 36) return std::nullopt;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return id;
}
} // namespace

std::shared_ptr<const Session::Subscriber> Session::Subscriber::of(core::Principal who) {
    auto caller = std::make_shared<Subscriber>();
    caller->identity = identity_of(who);
    caller->identity_hash = std::hash<std::string_view>{}(caller->identity);
    caller->brief_claims = brief_claims_of(who);
    caller->uid = reader_uid(who.claims);
    const auto& claims = who.claims;
    auto exp = claims.is_object() ? claims.find("exp") : claims.end();
    // A numeric exp is kept as a double; a missing or non-numeric one never expires.
    caller->expires = claims.is_object() && exp != claims.end() && exp->is_number() ? exp->get<double>()
                                                                                    : std::numeric_limits<double>::infinity();
    // Moved last, since the lines above still read who.
    caller->principal = std::move(who);
    return caller;
}

std::vector<Session::ChannelView> Session::channels() const {
    std::lock_guard lock(mutex_);
    std::vector<ChannelView> out;
    // Copies are made under the lock, so the Hub can read them after it is released.
    for (const auto& [topic, c] : channels_) out.push_back({topic, c.feed->join_ref, c.caller->principal, c.feed->bindings});
    return out;
}

std::shared_ptr<const Session::Subscriber> Session::caller_of(const Feed& feed) const {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(feed.topic);
    // A rejoin makes a new Feed, so the Hub's older pointer no longer matches and gets nothing.
    if (it == channels_.end() || it->second.feed.get() != &feed || closed_) return nullptr;
    return it->second.caller;
}

void Session::push_change(const Feed& feed, const std::vector<std::int64_t>& ids, const std::string& data_json) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(feed.topic);
    if (it == channels_.end() || it->second.feed.get() != &feed || closed_) return;
    std::string frame;
    // For ids 1001 and 1002 the frame is the head, then [1001,1002],"data": and the data, then }].
    frame.reserve(it->second.frame_head.size() + data_json.size() + 16 * ids.size() + 16);
    frame += it->second.frame_head;
    frame += '[';
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) frame += ',';
        frame += std::to_string(ids[i]);
    }
    frame += "],\"data\":";
    frame += data_json;
    frame += "}]";
    // send_ is called directly: closed_ was already checked under this lock.
    send_(std::move(frame));
}

} // namespace vantry::realtime

namespace vantry::realtime {

namespace {
// Signed-out callers have no session, so they never match one that ends.
std::string session_of(const core::Principal& c) { return c.signed_in() ? c.session_id : std::string(); }
} // namespace

void Session::end_session(const std::string& session_id) {
    // An empty id would match every signed-out caller.
    if (session_id.empty()) return;
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // With the key cleared, later joins without a token are refused, and a failed token switch
    // falls back to anonymous.
    if (key_caller_ && session_of(*key_caller_) == session_id) key_caller_.reset();
    for (auto it = channels_.begin(); it != channels_.end();) {
        if (session_of(it->second.caller->principal) != session_id) {
            ++it;
            continue;
        }
        const std::string& topic = it->first;
        const json ref = it->second.feed->join_ref.empty() ? json(nullptr) : json(it->second.feed->join_ref);
        send_frame(json::array({ref,
                                nullptr,
                                topic,
                                "system",
                                {{"status", "error"},
                                 {"extension", "postgres_changes"},
                                 {"channel", topic.substr(9)},
                                 {"message", "The session has ended: sign in again to receive changes"}}}));
        // phx_close follows the reason, carrying the join ref as both refs.
        send_frame(json::array({ref, ref, topic, "phx_close", json::object()}));
        it = drop_channel(it);
    }
}

namespace {
// A channel's rows must be read again: a system message says why, then the channel errs, which the
// client answers by joining again (and the app reads what it may have missed on every join).
void tell_reread(const std::function<void(const json&)>& send, const std::string& topic, const std::string& join_ref,
                 const std::string& why) {
    const json ref = join_ref.empty() ? json(nullptr) : json(join_ref);
    send(json::array({ref,
                      nullptr,
                      topic,
                      "system",
                      {{"status", "error"}, {"extension", "postgres_changes"}, {"channel", topic.substr(9)}, {"message", why}}}));
    // phx_error follows the system message and carries the same reason.
    send(json::array({ref, ref, topic, "phx_error", {{"reason", why}}}));
}
} // namespace

void Session::reread(const std::string& topic, const std::string& join_ref, const std::string& why) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(topic);
    // Only the join the change was meant for is errored; a channel rejoined since then is left
    // alone.
    if (closed_ || it == channels_.end() || it->second.feed->join_ref != join_ref) return;
    tell_reread([this](const json& f) { send_frame(f); }, topic, join_ref, why);
    drop_channel(it);
}

void Session::reread_all(const std::string& why) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    for (auto it = channels_.begin(); it != channels_.end();) {
        // Channels without bindings lose no changes, so they stay joined.
        if (it->second.feed->bindings.empty()) {
            ++it;
            continue;
        }
        tell_reread([this](const json& f) { send_frame(f); }, it->first, it->second.feed->join_ref, why);
        it = drop_channel(it);
    }
}

std::vector<std::string> Session::session_ids() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (key_caller_)
        if (auto id = session_of(*key_caller_); !id.empty()) out.push_back(id);
    // The same session id can appear more than once, once for each channel and the key.
    for (const auto& [topic, c] : channels_)
        if (auto id = session_of(c.caller->principal); !id.empty()) out.push_back(id);
    return out;
}

} // namespace vantry::realtime
