#pragma once
// Settings of vantry-server. Each comes from an environment variable of the same name or from the
// settings file (KEY=VALUE lines, '#' comments) named by VANTRY_SETTINGS_FILE; the environment wins.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantry::config {

struct Settings {
    std::string host = "127.0.0.1";             // VANTRY_HOST
    unsigned short port = 54380;                // VANTRY_PORT
    std::string public_url;                     // VANTRY_PUBLIC_URL, default http://host:port
    std::string db_url;                         // VANTRY_DB_URL: libpq URL of the login role "authenticator"
    std::string db_password;                    // VANTRY_DB_PASSWORD: its password (optional)
    std::string admin_db_url;                   // VANTRY_ADMIN_DB_URL: superuser URL; migrations run at start when set
    std::string sql_dir;                        // VANTRY_SQL_DIR
    std::string jwt_secret;                     // VANTRY_JWT_SECRET (at least 32 characters)
    long jwt_expiry_s = 3600;                   // VANTRY_JWT_EXPIRY
    long refresh_reuse_window_s = 10;           // VANTRY_REFRESH_REUSE_WINDOW: a rotated refresh token still refreshes this long
    long otp_expiry_s = 3600;                   // VANTRY_OTP_EXPIRY
    long mail_interval_s = 60;                  // VANTRY_MAIL_INTERVAL: one sign-in mail per address per interval
    std::vector<std::string> allowed_origins;   // VANTRY_ALLOWED_ORIGINS (comma-separated)
    std::vector<std::string> allowed_redirects; // VANTRY_ALLOWED_REDIRECTS (comma-separated)
    std::vector<std::string> trusted_proxies;   // VANTRY_TRUSTED_PROXIES: peers whose X-Forwarded-For names the client
    // Sign-in limits and the hosts answered.
    long client_limit_window_s = 600;           // VANTRY_CLIENT_LIMIT_WINDOW: the window of the per-client sign-in limits
    int otp_per_client = 50;                    // VANTRY_OTP_PER_CLIENT: sign-in mail requests per client per window
    int verify_per_client = 100;                // VANTRY_VERIFY_PER_CLIENT: code checks per client per window
    int sign_in_mails_per_hour = 500;           // VANTRY_SIGN_IN_MAILS_PER_HOUR: sign-in mails of the whole server
    std::size_t user_metadata_max_bytes = 4096; // VANTRY_USER_METADATA_MAX_BYTES: the `data` of a new account
    std::vector<std::string> allowed_hosts;     // VANTRY_ALLOWED_HOSTS: Host names answered besides the public and loopback ones
    std::string static_dir;                     // VANTRY_STATIC_DIR: the built front end, served at "/"
    std::size_t max_body_bytes = 1 << 20;       // VANTRY_MAX_BODY_BYTES
    // Client connections: how many, and how long one may take to send its request and to read its reply.
    std::size_t max_connections = 10000;          // VANTRY_MAX_CONNECTIONS: in all (lowered at start to fit the open-files limit)
    std::size_t max_connections_per_client = 256; // VANTRY_MAX_CONNECTIONS_PER_CLIENT: per address (IPv6: per /64)
    int header_timeout_s = 10;                    // VANTRY_HEADER_TIMEOUT: to send a complete request header
    int body_stall_timeout_s = 15;                // VANTRY_BODY_STALL_TIMEOUT: a body that sends nothing this long is cut
    int write_stall_timeout_s = 20; // VANTRY_WRITE_STALL_TIMEOUT: a reply the client reads nothing of this long is cut
    std::size_t socket_backlog_bytes = 8u << 20; // VANTRY_SOCKET_BACKLOG_BYTES: unsent frames before a socket is dropped
    int feed_check_connections = 8;              // VANTRY_FEED_CHECK_CONNECTIONS: connections a change's checks are split over
    int feed_max_channels = 50;                  // VANTRY_FEED_MAX_CHANNELS: channels one feed socket may join
    int feed_max_user_sockets = 16;              // VANTRY_FEED_MAX_USER_SOCKETS: feed sockets with channels of one user
    int feed_max_client_sockets = 64;            // VANTRY_FEED_MAX_CLIENT_SOCKETS: feed sockets open from one client address
    std::size_t feed_max_filter_bytes = 256;     // VANTRY_FEED_MAX_FILTER_BYTES: length of one binding's filter text
    int feed_max_socket_bindings = 200; // VANTRY_FEED_MAX_SOCKET_BINDINGS: postgres_changes entries over one socket's channels
    long feed_keep_seconds = 120;       // VANTRY_FEED_KEEP_SECONDS: how long the change log keeps a change
    long feed_max_change_bytes =
        65536;                         // VANTRY_FEED_MAX_CHANGE_BYTES: a larger row is logged cut, its readers told to read again
    long notices_per_hour = 30;        // VANTRY_NOTICES_PER_HOUR: notices one person's actions give another per hour
    long statement_timeout_ms = 10000; // VANTRY_STATEMENT_TIMEOUT_MS
    long change_time_lead_ms = 300000; // VANTRY_CHANGE_TIME_LEAD_MS: how far ahead of the server a change's time is believed
    int db_pool_size = 10;             // VANTRY_DB_POOL_SIZE
    int workers = 10;                  // VANTRY_WORKERS: threads running handlers
    // What one request or caller may take of the server.
    int db_connections_per_caller = 4;           // VANTRY_DB_CONNECTIONS_PER_CALLER: pool connections one caller holds at once
    std::size_t rest_max_reply_bytes = 8u << 20; // VANTRY_REST_MAX_REPLY_BYTES: rows one REST reply carries at most
    std::string smtp_url;                        // VANTRY_SMTP_URL, e.g. smtps://mail.example.com:465
    std::string smtp_user;                       // VANTRY_SMTP_USER
    std::string smtp_password;                   // VANTRY_SMTP_PASSWORD
    std::string smtp_ca_file;                    // VANTRY_SMTP_CA_FILE: certificates to trust for SMTP; default the system's
    std::string mail_from = "Vantry <no-reply@localhost>"; // VANTRY_MAIL_FROM
    std::string totp_issuer = "Vantry";                    // VANTRY_TOTP_ISSUER
    std::string support_address = "support@coravelco.co";  // VANTRY_SUPPORT_ADDRESS: where support tickets are mailed
    std::string storage_dir;                               // VANTRY_STORAGE_DIR: stored files; default <data folder>/storage
    std::string mailbox_file;           // VANTRY_MAILBOX_FILE: the local mailbox's mail; default beside the storage folder
    std::string storage_signing_secret; // VANTRY_STORAGE_SIGNING_SECRET; default derived from the JWT secret
    std::size_t storage_max_body_bytes = 12u << 20; // VANTRY_STORAGE_MAX_BODY_BYTES: upload body limit
    std::string model_url;                          // VANTRY_MODEL_URL: chat completions endpoint; empty: built-in suggestions
    std::string model_key;                          // VANTRY_MODEL_KEY
    std::string model_name;                         // VANTRY_MODEL_NAME
    long model_timeout_ms = 20000;                  // VANTRY_MODEL_TIMEOUT_MS
    std::string vapid_public_key;                   // VANTRY_VAPID_PUBLIC_KEY: base64url P-256 point; web push is off when unset
    std::string vapid_private_key;                  // VANTRY_VAPID_PRIVATE_KEY: base64url P-256 scalar
    std::string vapid_subject;                      // VANTRY_VAPID_SUBJECT: mailto: or https: contact for push services
    bool push_allow_private = false;                // VANTRY_PUSH_ALLOW_PRIVATE: tests only, push services on private addresses
    std::string push_ca_file; // VANTRY_PUSH_CA_FILE: tests only, the CA a local push service's certificate is under

    std::string public_origin() const; // scheme://host[:port] of public_url
};

// Reads the environment and the settings file. Throws std::runtime_error naming the setting at fault.
Settings load(const std::map<std::string, std::string>& overrides = {});

// KEY=VALUE parsing of a settings file's text; exposed for tests.
std::map<std::string, std::string> parse_settings_text(const std::string& text);

std::vector<std::string> split_list(const std::string& text);

// ${XDG_DATA_HOME:-$HOME/.local/share}/co.coravelco.vantry/backend, where the local stack keeps its data.
std::string default_data_dir();

} // namespace vantry::config
