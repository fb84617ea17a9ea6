#pragma once
// Applies the numbered *.sql files of a folder in name order, each once, recording them in
// vantry_meta.migrations (a schema the API never exposes). Runs as a superuser connection.
#include <libpq-fe.h>

#include <string>
#include <vector>

namespace vantry::db {

struct MigrationReport {
    std::vector<std::string> applied; // names applied by this run
    std::vector<std::string> skipped; // already recorded
};

// Throws std::runtime_error naming the file and the database's message when one fails; that file's
// changes are rolled back and later files are not tried.
MigrationReport migrate(PGconn* admin, const std::string& sql_dir);

// Sets the login password of role authenticator (never printed).
void set_authenticator_password(PGconn* admin, const std::string& password);

} // namespace vantry::db
