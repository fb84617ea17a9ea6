#pragma once
// A fresh database per test process in the run's PostgreSQL (VANTRY_TEST_PG_URL, a superuser URL),
// with every migration of server/sql applied in order, dropped at exit.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pgtest {

struct Conn {
    PGconn* raw = nullptr;
    Conn() = default;
    explicit Conn(const std::string& url) : raw(PQconnectdb(url.c_str())) {}
    Conn(Conn&& o) noexcept : raw(o.raw) { o.raw = nullptr; }
    Conn& operator=(Conn&& o) noexcept {
        std::swap(raw, o.raw);
        return *this;
    }
    ~Conn() {
        if (raw) PQfinish(raw);
    }
    operator PGconn*() const { return raw; }
};

// Runs SQL (several statements allowed, no parameters); fails the test on error and returns the result text
// of the first cell, if any.
inline std::string run(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(r);
    std::string out;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << "SQL failed: " << PQresultErrorMessage(r) << "\n" << sql.substr(0, 300);
    } else if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
        out = PQgetvalue(r, 0, 0);
    }
    PQclear(r);
    return out;
}

inline std::string with_dbname(const std::string& url, const std::string& db) {
    // postgresql://user@/postgres?host=...  ->  .../<db>?host=...
    auto q = url.find('?');
    auto base = url.substr(0, q);
    auto slash = base.rfind('/');
    return base.substr(0, slash + 1) + db + (q == std::string::npos ? "" : url.substr(q));
}

class Database {
public:
    static Database& get() {
        static Database db;
        return db;
    }
    bool available() const { return !url_.empty(); }
    const std::string& url() const { return url_; }
    Conn connect() const { return Conn(url_); }

    // The login the server uses: it can do nothing itself but switch to anon or authenticated.
    std::string authenticator_url() const {
        auto at = url_.find("postgres@");
        if (at == std::string::npos) return url_;
        return url_.substr(0, at) + "authenticator@" + url_.substr(at + 9);
    }

private:
    Database() {
        const char* base = std::getenv("VANTRY_TEST_PG_URL");
        if (!base || !*base) {
            if (std::getenv("CI") && *std::getenv("CI")) {
                std::fprintf(stderr, "VANTRY_TEST_PG_URL is not set but CI is\n");
                std::abort();
            }
            return;
        }
        admin_url_ = base;
        std::random_device rd;
        name_ = "vantry_platform_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 100000);
        Conn admin(admin_url_);
        if (PQstatus(admin) != CONNECTION_OK) {
            std::fprintf(stderr, "cannot reach the test database: %s\n", PQerrorMessage(admin));
            std::abort();
        }
        run(admin, "create database " + name_);
        url_ = with_dbname(admin_url_, name_);
        // Roles are shared by the whole cluster: apply migrations one process at a time.
        run(admin, "select pg_advisory_lock(7431)");
        Conn conn(url_);
        run(conn, "set client_min_messages = warning");
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::directory_iterator(VANTRY_SQL_DIR))
            // Migrations only: schema.sql beside them is their generated result.
            if (e.path().extension() == ".sql" && std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])))
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            std::ifstream in(f);
            std::stringstream sql;
            sql << in.rdbuf();
            PGresult* r = PQexec(conn, sql.str().c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
                std::fprintf(stderr, "migration %s failed: %s\n", f.c_str(), PQresultErrorMessage(r));
                std::abort();
            }
            PQclear(r);
        }
        run(admin, "select pg_advisory_unlock(7431)");
    }
    ~Database() {
        if (name_.empty()) return;
        Conn admin(admin_url_);
        PQclear(PQexec(admin, ("drop database if exists " + name_ + " with (force)").c_str()));
    }
    std::string admin_url_, name_, url_;
};

#define REQUIRE_PG()                                                                        \
    do {                                                                                    \
        if (!pgtest::Database::get().available()) GTEST_SKIP() << "VANTRY_TEST_PG_URL unset"; \
    } while (0)

// Opens a request transaction as the server does: role and claims for this transaction only.
inline void begin_as(PGconn* conn, const std::string& role, const std::string& claims_json) {
    run(conn, "begin");
    run(conn, "set local role " + role);
    const char* values[] = {claims_json.c_str()};
    PGresult* r = PQexecParams(conn, "select set_config('request.jwt.claims', $1, true)", 1, nullptr, values, nullptr,
                               nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) ADD_FAILURE() << PQresultErrorMessage(r);
    PQclear(r);
}

inline std::string user_claims(const std::string& id, const std::string& aal = "aal1") {
    return R"({"sub":")" + id + R"(","role":"authenticated","aal":")" + aal + R"("})";
}

} // namespace pgtest
