#pragma once
// Change feeds over the Phoenix channel protocol (vsn 2.0.0, array frames), as the client library's
// realtime module speaks it: joins with postgres_changes bindings, heartbeats, access_token updates
// and leaves. Session is a pure state machine over a "send text frame" callback; Hub sends row changes
// to the sessions whose subscribers may read the row; Listener feeds the Hub from the database.
#include <libpq-fe.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/token_verifier.h"
#include "db/pool.h"
#include "core/filter.h"

namespace vantry::realtime {

// One condition of a binding's filter, e.g. "conversation_id=eq.5a1e…", in the REST filter grammar;
// feeds evaluate eq, neq, lt, lte, gt, gte and in.
using Condition = core::Condition;

// Parses "col=op.value[,col=op.value…]" (core::parse_condition_list). nullopt with a reason in `why`
// when it cannot, or when it uses an operator feeds do not evaluate.
std::optional<std::vector<Condition>> parse_filter(std::string_view filter, std::string* why = nullptr);

// Whether a row (a JSON object of column values) meets every condition.
bool row_matches(const std::vector<Condition>& conditions, const nlohmann::json& row);

struct Binding {
    std::int64_t id = 0;
    std::string event;  // "*", "INSERT", "UPDATE" or "DELETE" (as the client sent it)
    std::string schema;
    std::string table;  // empty: every table of the schema
    std::optional<std::string> filter;
    std::vector<Condition> conditions;
};

class Hub;

// The caller a token stands for (the authenticator's answer), or nothing when it is refused.
using TokenVerifier = std::function<std::optional<auth::Principal>(std::string_view token)>;

class Session : public std::enable_shared_from_this<Session> {
public:
    // Sends one text frame to the client. Called in order, sometimes from the Hub's thread; it must
    // only queue the frame (never call back into the session).
    using Send = std::function<void(std::string frame)>;

    // apikey: the "apikey" parameter of the WebSocket address; its identity serves channels that
    // join without a token and channels whose token is dropped.
    static std::shared_ptr<Session> create(Hub& hub, Send send, TokenVerifier verify, std::string apikey);

    // One text frame from the client.
    void receive(std::string_view frame);

    // The socket is gone: every channel is left.
    void close();

    // For the Hub: what each joined channel listens to, under which identity.
    struct ChannelView {
        std::string topic;
        std::string join_ref;
        auth::Principal caller;
        std::vector<Binding> bindings;
    };
    std::vector<ChannelView> channels() const;

    // Who a channel listens as, with what the Hub reads of it for every change: made once when the
    // channel's caller is set and never changed after, so the Hub may keep it while it checks.
    struct Subscriber {
        auth::Principal principal;
        std::string identity; // the role and the claims as one text: the same for every channel of the same caller
        std::size_t identity_hash = 0;
        std::string brief_claims; // "sub", "role" and "aal" of the claims, as JSON
        // The claims' user as auth.uid() reads it ("" for none), or nothing when a statement could not
        // name it the same way (anything but a canonical id).
        std::optional<std::string> uid;
        double expires = 0; // the token's "exp", or infinity for none
        static std::shared_ptr<const Subscriber> of(auth::Principal who);
        // The claims as JSON text: the identity after its role.
        std::string_view claims_text() const { return std::string_view(identity).substr(principal.role.size() + 1); }
    };
    // For the Hub, per change: each joined channel without copies, under the session's lock (so `visit`
    // must not call the session).
    struct ChannelRef {
        const std::string& topic;
        const std::string& join_ref;
        const std::shared_ptr<const Subscriber>& caller;
        const std::vector<Binding>& bindings;
    };
    void visit_channels(const std::function<void(const ChannelRef&)>& visit) const;

    // For the Hub: pushes a change to a channel if it is still joined under that join ref.
    // data_json: the change's "data" object, serialised once for every subscriber.
    void push_change(const std::string& topic, const std::string& join_ref, const std::vector<std::int64_t>& ids,
                     const std::string& data_json);

    // For the Hub: closes, with an error, every channel whose identity belongs to this auth session.
    void end_session(const std::string& session_id);
    // The auth sessions behind this socket's channels and key.
    std::vector<std::string> session_ids() const;

private:
    Session(Send send, TokenVerifier verify, std::string apikey);

    struct Channel {
        std::string join_ref;
        std::shared_ptr<const Subscriber> caller; // replaced, never changed
        std::string frame_head; // a change's frame up to its binding ids
        std::vector<Binding> bindings;
    };

    void reply(const nlohmann::json& join_ref, const nlohmann::json& ref, const std::string& topic, const char* status,
               nlohmann::json response);
    void send_frame(const nlohmann::json& frame);
    void join(const nlohmann::json& join_ref, const nlohmann::json& ref, const std::string& topic,
              const nlohmann::json& payload);

    Hub* hub_ = nullptr;
    Send send_;
    TokenVerifier verify_;
    std::optional<auth::Principal> key_caller_;
    mutable std::mutex mutex_;
    std::map<std::string, Channel> channels_;
    bool closed_ = false;
};

// Sends each row change to the sessions whose bindings match it and whose identity may read the row.
// Uses database connections of its own for the checks (a role that may switch to anon and
// authenticated and run the realtime schema's functions, or a superuser): one, and up to
// `check_connections` in all while a change has many readers, whose checks are split among them.
class Hub {
public:
    explicit Hub(std::string conninfo, int check_connections = 8);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    void attach(const std::shared_ptr<Session>& session);

    // Loads change `id` from realtime.changes and delivers it. Called by the Listener, one at a time.
    void dispatch(std::int64_t change_id);
    // Changes announced together, in id order: only those of a table some binding listens to are
    // loaded and delivered (a message to a group also writes a notice per member, which nobody here
    // may be listening to, and loading each of those held up the message).
    void dispatch_all(const std::vector<std::int64_t>& change_ids);

    // Deletes changes older than `keep`; returns how many.
    std::int64_t prune(std::chrono::seconds keep);

    std::int64_t next_binding_id() { return next_binding_id_++; }

    // A user's session has ended: every channel opened with one of its tokens is closed with an error.
    void end_session(const std::string& session_id);
    // Closes the channels of sessions that ended while their announcements could not be heard.
    void recheck_sessions();

private:
    bool ensure_connection();
    // Checks `checks` for change `change_id` (its row after the change, or before it when `old_image`)
    // in one statement per role and share of readers, spread over the check connections. Puts the readers
    // that may read it in `visible` and those it could not judge in `unjudged`. false: conn_ broke.
    // One change's readers: each distinct identity (Session::Subscriber::identity) with its caller; the key is
    // the caller's own identity text, hashed once when the caller was set.
    struct IdentityKey {
        std::string_view text;
        std::size_t hash;
        bool operator==(const IdentityKey& o) const { return text == o.text; }
    };
    struct IdentityHash {
        std::size_t operator()(const IdentityKey& k) const { return k.hash; }
    };
    using Identities = std::unordered_map<IdentityKey, std::shared_ptr<const Session::Subscriber>, IdentityHash>;
    using Reader = const Identities::value_type*;
    using Readers = std::unordered_set<Reader>;
    bool judge_together(std::int64_t change_id, const std::string& schema, const std::string& table, bool old_image,
                        const std::vector<Reader>& checks, Readers& visible, std::vector<Reader>& unjudged);
    // Whether the table's read rule for the role reads more of the claims than "sub", "role" and "aal"
    // (or cannot be told); remembered for a minute.
    bool rule_reads_claims(const std::string& schema, const std::string& table, const std::string& role);
    bool probe_identities(const std::string& probe, const std::string& id_text, const std::vector<Reader>& checks,
                          Readers& visible);
    nlohmann::json columns_of(const std::string& schema, const std::string& table);
    std::vector<std::string> keys_of(const std::string& schema, const std::string& table);

    std::string conninfo_;
    int check_connections_;
    PGconn* conn_ = nullptr;
    std::vector<PGconn*> helpers_; // further check connections, opened when first needed
    std::mutex conn_mutex_;
    std::mutex sessions_mutex_;
    std::vector<std::weak_ptr<Session>> sessions_;
    std::atomic<std::int64_t> next_binding_id_{1000};
    struct CachedColumns {
        nlohmann::json columns;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, CachedColumns> column_cache_;
    struct CachedKeys {
        std::vector<std::string> keys;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, CachedKeys> key_cache_;
    struct CachedFlag {
        bool value;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, CachedFlag> claims_rule_cache_;
    db::StatementCache statements_; // prepared on conn_
};

struct ListenerSettings {
    std::chrono::seconds prune_every{300};
    std::chrono::seconds keep{600};
    std::chrono::milliseconds reconnect_delay{1000};
};

// Owns one connection that LISTENs for change ids and hands them to the Hub on its own thread.
class Listener {
public:
    Listener(std::string conninfo, Hub& hub, ListenerSettings settings = {});
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Returns once the connection listens (or after the first failed attempt; it keeps retrying).
    void start();
    void stop();

private:
    void run();

    std::string conninfo_;
    Hub& hub_;
    ListenerSettings settings_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex ready_mutex_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
};

} // namespace vantry::realtime
