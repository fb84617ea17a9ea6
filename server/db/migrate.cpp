#include "db/migrate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/crypto.h"
#include "db/pool.h"

namespace fs = std::filesystem;

namespace vantry::db {

namespace {

void must(PGconn* c, const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    auto r = exec(c, sql, params);
    if (!r.ok()) throw std::runtime_error(r.error());
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read migration " + p.filename().string());
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

} // namespace

MigrationReport migrate(PGconn* admin, const std::string& sql_dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(sql_dir, ec))
        // Migrations are numbered; schema.sql beside them is the generated picture of their result.
        if (e.is_regular_file() && e.path().extension() == ".sql" &&
            std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])))
            files.push_back(e.path());
    if (ec) throw std::runtime_error("cannot list the migrations folder " + sql_dir + ": " + ec.message());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    PQclear(PQexec(admin, "set client_min_messages = warning"));
    must(admin, "create schema if not exists vantry_meta");
    must(admin, "revoke all on schema vantry_meta from public");
    must(admin, "create table if not exists vantry_meta.migrations (name text primary key, checksum text not null, "
                "applied_at timestamptz not null default now())");

    MigrationReport report;
    for (const auto& f : files) {
        auto name = f.filename().string();
        auto text = read_file(f);
        // Roles are shared by every database of a cluster, so two databases migrating at once can race
        // on "create role"; such a file is simply tried again.
        for (int attempt = 0;; ++attempt) {
            must(admin, "begin");
            // One runner at a time per database.
            must(admin, "select pg_advisory_xact_lock(7361001)");
            auto seen = exec(admin, "select checksum from vantry_meta.migrations where name = $1", {name});
            if (!seen.ok()) {
                PQclear(PQexec(admin, "rollback"));
                throw std::runtime_error(seen.error());
            }
            if (seen.rows() == 1) {
                PQclear(PQexec(admin, "rollback"));
                // An applied file is never run again, so an edit to it would silently never take effect.
                if (seen.get(0, 0) != core::sha256_hex(text))
                    throw std::runtime_error("migration " + name +
                                             " was changed after it was applied to this database; restore its "
                                             "applied text and put the change in a new migration");
                report.skipped.push_back(name);
                break;
            }
            PGresult* r = PQexec(admin, text.c_str());
            auto status = PQresultStatus(r);
            bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
            std::string err = ok ? "" : PQresultErrorMessage(r);
            const char* st = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            std::string state = st ? st : "";
            PQclear(r);
            if (!ok) {
                PQclear(PQexec(admin, "rollback"));
                if ((state == "23505" || state == "42710" || state == "XX000") && attempt < 5) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
                    continue;
                }
                while (!err.empty() && err.back() == '\n') err.pop_back();
                throw std::runtime_error("migration " + name + " failed: " + err);
            }
            must(admin, "insert into vantry_meta.migrations (name, checksum) values ($1, $2)", {name, core::sha256_hex(text)});
            must(admin, "commit");
            report.applied.push_back(name);
            break;
        }
    }
    // Announced once for the whole run as well, so every instance reads its schema cache again after
    // the last file.
    if (!report.applied.empty()) must(admin, "select pg_notify('vantry_schema', 'migrations')");
    return report;
}

void set_authenticator_password(PGconn* admin, const std::string& password) {
    auto q = exec(admin, "select format('alter role authenticator with login password %L', $1::text)", {password});
    if (!q.ok() || q.rows() != 1) throw std::runtime_error("cannot prepare the authenticator password change");
    // The statement carries the password, so a failure is reported without it.
    PGresult* r = PQexec(admin, q.get(0, 0).c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error("cannot set the authenticator password");
}

} // namespace vantry::db
