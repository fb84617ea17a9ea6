/*
 * Builds the server's Settings from three sources, ranked as overrides, then the process
 * environment, then a KEY=VALUE settings file, and checks each numeric setting against a fixed
 * range. parse_settings_text and split_list turn raw text into a map and a list. load reads every
 * setting through one lookup and fills fields in an order where later defaults derive from fields
 * set before them. Any bad value ends the load with a std::runtime_error naming the setting.
 */
#include "config/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vantry::config {
namespace {

// Returns "" for text made only of spaces, tabs and line ends, and otherwise cuts those characters
// from both ends.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Accepts only text that stol reads to its very end and that lies in [min, max]: "12abc" stops
// after 2 characters and fails. The catch also turns stol's own invalid_argument and out_of_range
// into the one message that names the setting and its range.
long to_long(const std::string& name, const std::string& value, long min, long max) {
    try {
        std::size_t used = 0;
        long v = std::stol(value, &used);
        if (used != value.size() || v < min || v > max) throw std::invalid_argument(name);
        return v;
    } catch (const std::exception&) {
        throw std::runtime_error("setting " + name + " must be a whole number between " + std::to_string(min) + " and " +
                                 std::to_string(max));
    }
}

// One bare address: a local part and a domain, nothing a mail header could split or carry further.
bool is_plain_address(const std::string& a) {
    // Requires exactly one '@', with at least one character before it and one after it.
    auto at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos) return false;
    // Refuses bytes at or below space, DEL and the listed punctuation. Bytes above 0x7f pass,
    // because c is unsigned.
    for (unsigned char c : a)
        if (c <= ' ' || c == 0x7f || std::string_view("<>()[]\\,;:\"'").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

} // namespace

// Each line is trimmed, and blank lines, '#' comments and lines without '=' are skipped. A later
// line with the same key replaces an earlier one, and a line such as "=x" stores the empty key.
std::map<std::string, std::string> parse_settings_text(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        auto key = trim(t.substr(0, eq));
        auto value = trim(t.substr(eq + 1));
        // Only a matching pair of quotes is removed: 'a' becomes a, but a value starting with '
        // and not ending with it is kept as written.
        if (value.size() >= 2 &&
            ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        // Drops a shell-style prefix after the split, so "export A=1" stores the key A.
        if (key.rfind("export ", 0) == 0) key = trim(key.substr(7));
        out[key] = value;
    }
    return out;
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    // Commas separate items, and each item is trimmed. Empty items, such as the middle one of
    // "a,,b", are dropped below.
    while (std::getline(in, item, ',')) {
        item = trim(item);
        while (item.size() > 1 && item.back() == '/' && item.find("://") + 3 < item.size()) item.pop_back();
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

std::string Settings::public_origin() const {
    auto scheme_end = public_url.find("://");
    if (scheme_end == std::string::npos) return public_url;
    auto path = public_url.find('/', scheme_end + 3);
    return path == std::string::npos ? public_url : public_url.substr(0, path);
}

std::string default_data_dir() {
    std::string base;
    // An empty variable counts as unset, so an empty XDG_DATA_HOME falls back to HOME. With
    // neither set, the current folder is the base.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = ".";
    return base + "/co.coravelco.vantry/backend";
}

Settings load(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> values;
    std::string file;
    // The file's name comes only from overrides or the environment, never from the file itself. An
    // empty name means no file is read.
    if (auto it = overrides.find("VANTRY_SETTINGS_FILE"); it != overrides.end())
        file = it->second;
    else if (const char* f = std::getenv("VANTRY_SETTINGS_FILE"))
        file = f;
    if (!file.empty()) {
        std::ifstream in(file);
        // A named file that cannot be opened stops the load instead of being skipped.
        if (!in) throw std::runtime_error("cannot read the settings file named by VANTRY_SETTINGS_FILE");
        std::stringstream buf;
        buf << in.rdbuf();
        values = parse_settings_text(buf.str());
    }
    // Lookup order is overrides, then the environment, then the file. An environment variable set
    // to "" still counts as given, so an empty VANTRY_PORT fails in to_long.
    auto get = [&](const std::string& name) -> std::optional<std::string> {
        if (auto it = overrides.find(name); it != overrides.end()) return it->second;
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        if (auto it = values.find(name); it != values.end()) return it->second;
        return std::nullopt;
    };

    Settings s;
    if (auto v = get("VANTRY_HOST")) s.host = *v;
    if (auto v = get("VANTRY_PORT")) s.port = static_cast<unsigned short>(to_long("VANTRY_PORT", *v, 0, 65535));
    s.public_url = get("VANTRY_PUBLIC_URL").value_or("");
    if (s.public_url.empty()) s.public_url = "http://" + s.host + ":" + std::to_string(s.port);
    while (s.public_url.size() > 1 && s.public_url.back() == '/') s.public_url.pop_back();
    s.db_url = get("VANTRY_DB_URL").value_or("");
    s.db_password = get("VANTRY_DB_PASSWORD").value_or("");
    s.admin_db_url = get("VANTRY_ADMIN_DB_URL").value_or("");
    s.sql_dir = get("VANTRY_SQL_DIR").value_or(VANTRY_DEFAULT_SQL_DIR);
    s.jwt_secret = get("VANTRY_JWT_SECRET").value_or("");
    if (auto v = get("VANTRY_JWT_EXPIRY")) s.jwt_expiry_s = to_long("VANTRY_JWT_EXPIRY", *v, 30, 7 * 86400);
    if (auto v = get("VANTRY_REFRESH_REUSE_WINDOW"))
        s.refresh_reuse_window_s = to_long("VANTRY_REFRESH_REUSE_WINDOW", *v, 0, 300);
    if (auto v = get("VANTRY_OTP_EXPIRY")) s.otp_expiry_s = to_long("VANTRY_OTP_EXPIRY", *v, 30, 7 * 86400);
    if (auto v = get("VANTRY_MAIL_INTERVAL")) s.mail_interval_s = to_long("VANTRY_MAIL_INTERVAL", *v, 0, 86400);
    if (auto v = get("VANTRY_ALLOWED_ORIGINS"))
        s.allowed_origins = split_list(*v);
    else
        s.allowed_origins = {s.public_origin(), "vantry://app"};
    if (auto v = get("VANTRY_ALLOWED_REDIRECTS"))
        s.allowed_redirects = split_list(*v);
    else
        s.allowed_redirects = s.allowed_origins;
    if (auto v = get("VANTRY_TRUSTED_PROXIES")) s.trusted_proxies = split_list(*v);
    if (auto v = get("VANTRY_CLIENT_LIMIT_WINDOW")) s.client_limit_window_s = to_long("VANTRY_CLIENT_LIMIT_WINDOW", *v, 1, 86400);
    if (auto v = get("VANTRY_OTP_PER_CLIENT"))
        s.otp_per_client = static_cast<int>(to_long("VANTRY_OTP_PER_CLIENT", *v, 1, 1000000));
    if (auto v = get("VANTRY_VERIFY_PER_CLIENT"))
        s.verify_per_client = static_cast<int>(to_long("VANTRY_VERIFY_PER_CLIENT", *v, 1, 1000000));
    if (auto v = get("VANTRY_SIGN_IN_MAILS_PER_HOUR"))
        s.sign_in_mails_per_hour = static_cast<int>(to_long("VANTRY_SIGN_IN_MAILS_PER_HOUR", *v, 1, 10000000));
    if (auto v = get("VANTRY_USER_METADATA_MAX_BYTES"))
        s.user_metadata_max_bytes = static_cast<std::size_t>(to_long("VANTRY_USER_METADATA_MAX_BYTES", *v, 2, 65536));
    if (auto v = get("VANTRY_ALLOWED_HOSTS")) s.allowed_hosts = split_list(*v);
    s.static_dir = get("VANTRY_STATIC_DIR").value_or("");
    if (auto v = get("VANTRY_SOCKET_BACKLOG_BYTES"))
        s.socket_backlog_bytes = static_cast<std::size_t>(to_long("VANTRY_SOCKET_BACKLOG_BYTES", *v, 4096, 1L << 31));
    if (auto v = get("VANTRY_FEED_CHECK_CONNECTIONS"))
        s.feed_check_connections = static_cast<int>(to_long("VANTRY_FEED_CHECK_CONNECTIONS", *v, 1, 32));
    if (auto v = get("VANTRY_FEED_MAX_CHANNELS"))
        s.feed_max_channels = static_cast<int>(to_long("VANTRY_FEED_MAX_CHANNELS", *v, 1, 100000));
    if (auto v = get("VANTRY_FEED_MAX_USER_SOCKETS"))
        s.feed_max_user_sockets = static_cast<int>(to_long("VANTRY_FEED_MAX_USER_SOCKETS", *v, 1, 1000000));
    if (auto v = get("VANTRY_FEED_MAX_CLIENT_SOCKETS"))
        s.feed_max_client_sockets = static_cast<int>(to_long("VANTRY_FEED_MAX_CLIENT_SOCKETS", *v, 1, 1000000));
    if (auto v = get("VANTRY_FEED_MAX_FILTER_BYTES"))
        s.feed_max_filter_bytes = static_cast<std::size_t>(to_long("VANTRY_FEED_MAX_FILTER_BYTES", *v, 16, 256 * 1024));
    if (auto v = get("VANTRY_FEED_MAX_SOCKET_BINDINGS"))
        s.feed_max_socket_bindings = static_cast<int>(to_long("VANTRY_FEED_MAX_SOCKET_BINDINGS", *v, 1, 1000000));
    if (auto v = get("VANTRY_FEED_KEEP_SECONDS")) s.feed_keep_seconds = to_long("VANTRY_FEED_KEEP_SECONDS", *v, 10, 86400);
    if (auto v = get("VANTRY_FEED_MAX_CHANGE_BYTES"))
        s.feed_max_change_bytes = to_long("VANTRY_FEED_MAX_CHANGE_BYTES", *v, 1024, 1L << 26);
    if (auto v = get("VANTRY_NOTICES_PER_HOUR")) s.notices_per_hour = to_long("VANTRY_NOTICES_PER_HOUR", *v, 1, 100000);
    if (auto v = get("VANTRY_MAX_BODY_BYTES"))
        s.max_body_bytes = static_cast<std::size_t>(to_long("VANTRY_MAX_BODY_BYTES", *v, 1024, 1L << 31));
    if (auto v = get("VANTRY_MAX_CONNECTIONS"))
        s.max_connections = static_cast<std::size_t>(to_long("VANTRY_MAX_CONNECTIONS", *v, 1, 1000000));
    if (auto v = get("VANTRY_MAX_CONNECTIONS_PER_CLIENT"))
        s.max_connections_per_client = static_cast<std::size_t>(to_long("VANTRY_MAX_CONNECTIONS_PER_CLIENT", *v, 1, 1000000));
    if (auto v = get("VANTRY_HEADER_TIMEOUT"))
        s.header_timeout_s = static_cast<int>(to_long("VANTRY_HEADER_TIMEOUT", *v, 1, 3600));
    if (auto v = get("VANTRY_BODY_STALL_TIMEOUT"))
        s.body_stall_timeout_s = static_cast<int>(to_long("VANTRY_BODY_STALL_TIMEOUT", *v, 1, 3600));
    if (auto v = get("VANTRY_WRITE_STALL_TIMEOUT"))
        s.write_stall_timeout_s = static_cast<int>(to_long("VANTRY_WRITE_STALL_TIMEOUT", *v, 1, 3600));
    if (auto v = get("VANTRY_STATEMENT_TIMEOUT_MS"))
        s.statement_timeout_ms = to_long("VANTRY_STATEMENT_TIMEOUT_MS", *v, 100, 3600000);
    if (auto v = get("VANTRY_CHANGE_TIME_LEAD_MS"))
        s.change_time_lead_ms = to_long("VANTRY_CHANGE_TIME_LEAD_MS", *v, 0, 86400000);
    if (auto v = get("VANTRY_DB_POOL_SIZE")) s.db_pool_size = static_cast<int>(to_long("VANTRY_DB_POOL_SIZE", *v, 1, 500));
    // workers follows db_pool_size unless VANTRY_WORKERS is given, so the pool size must be read
    // first.
    s.workers = s.db_pool_size;
    if (auto v = get("VANTRY_WORKERS")) s.workers = static_cast<int>(to_long("VANTRY_WORKERS", *v, 1, 500));
    if (auto v = get("VANTRY_DB_CONNECTIONS_PER_CALLER"))
        s.db_connections_per_caller = static_cast<int>(to_long("VANTRY_DB_CONNECTIONS_PER_CALLER", *v, 0, 500));
    if (auto v = get("VANTRY_REST_MAX_REPLY_BYTES"))
        s.rest_max_reply_bytes = static_cast<std::size_t>(to_long("VANTRY_REST_MAX_REPLY_BYTES", *v, 1024, 1L << 30));
    s.smtp_url = get("VANTRY_SMTP_URL").value_or("");
    s.smtp_user = get("VANTRY_SMTP_USER").value_or("");
    s.smtp_password = get("VANTRY_SMTP_PASSWORD").value_or("");
    s.smtp_ca_file = get("VANTRY_SMTP_CA_FILE").value_or("");
    if (auto v = get("VANTRY_MAIL_FROM")) s.mail_from = *v;
    if (auto v = get("VANTRY_TOTP_ISSUER")) s.totp_issuer = *v;
    if (auto v = get("VANTRY_SUPPORT_ADDRESS")) s.support_address = *v;
    // The check runs whether or not the setting was given, so it also covers the built-in default.
    if (!is_plain_address(s.support_address)) throw std::runtime_error("VANTRY_SUPPORT_ADDRESS must be one plain e-mail address");
    s.storage_dir = get("VANTRY_STORAGE_DIR").value_or("");
    // The default comes from default_data_dir, so it depends on XDG_DATA_HOME and HOME.
    if (s.storage_dir.empty()) s.storage_dir = default_data_dir() + "/storage";
    s.mailbox_file = get("VANTRY_MAILBOX_FILE").value_or("");
    // The mailbox defaults to the parent folder of storage_dir. "/data/storage/" gives
    // "/data/mailbox.jsonl", "storage" gives "./mailbox.jsonl", and "/" gives "/mailbox.jsonl".
    if (s.mailbox_file.empty()) {
        auto folder = s.storage_dir;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        auto slash = folder.rfind('/');
        s.mailbox_file = (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "/mailbox.jsonl";
    }
    s.storage_signing_secret = get("VANTRY_STORAGE_SIGNING_SECRET").value_or("");
    // An empty value is allowed and leaves the secret unset here. Any value that is set must have
    // at least 32 characters.
    if (!s.storage_signing_secret.empty() && s.storage_signing_secret.size() < 32)
        throw std::runtime_error("VANTRY_STORAGE_SIGNING_SECRET must be at least 32 characters");
    if (auto v = get("VANTRY_STORAGE_MAX_BODY_BYTES"))
        s.storage_max_body_bytes = static_cast<std::size_t>(to_long("VANTRY_STORAGE_MAX_BODY_BYTES", *v, 1024, 1L << 31));
    s.model_url = get("VANTRY_MODEL_URL").value_or("");
    s.model_key = get("VANTRY_MODEL_KEY").value_or("");
    s.model_name = get("VANTRY_MODEL_NAME").value_or("");
    // Only the scheme prefix is checked, and the check is case-sensitive.
    if (!s.model_url.empty() && s.model_url.rfind("http://", 0) != 0 && s.model_url.rfind("https://", 0) != 0)
        throw std::runtime_error("VANTRY_MODEL_URL must be an http or https address");
    if (auto v = get("VANTRY_MODEL_TIMEOUT_MS")) s.model_timeout_ms = to_long("VANTRY_MODEL_TIMEOUT_MS", *v, 100, 600000);
    s.vapid_public_key = get("VANTRY_VAPID_PUBLIC_KEY").value_or("");
    s.vapid_private_key = get("VANTRY_VAPID_PRIVATE_KEY").value_or("");
    s.vapid_subject = get("VANTRY_VAPID_SUBJECT").value_or("");
    // Only 0 or 1 is accepted, and 1 turns the option on.
    if (auto v = get("VANTRY_PUSH_ALLOW_PRIVATE")) s.push_allow_private = to_long("VANTRY_PUSH_ALLOW_PRIVATE", *v, 0, 1) == 1;
    s.push_ca_file = get("VANTRY_PUSH_CA_FILE").value_or("");
    return s;
}

} // namespace vantry::config
