#include "storage/storage_common.h"

namespace vantry::storage {

// GET /object/public/<bucket>/<name>: an object of a public bucket, without any token.
Outcome Service::read_public(const Runner& run, const Target& t, const http::Request& request) const {
    if (auto p = name_problem(t.name); !p.empty()) return invalid_name(p);
    auto r = run("select * from storage.public_object($1, $2)", {t.bucket, t.name});
    if (!r.ok()) return db_fail(r, "public read");
    if (r.rows() == 0) return object_missing();
    return serve_file(settings_, t.bucket, t.name, r, request);
}

// GET /object/authenticated/<bucket>/<name> and GET /object/<bucket>/<name>: an object the caller may read.
Outcome Service::download(const Runner& run, const Target& t, const http::Request& request) const {
    if (auto p = name_problem(t.name); !p.empty()) return invalid_name(p);
    auto r = run(select_object_sql, {t.bucket, t.name});
    if (!r.ok()) return db_fail(r, "download");
    if (r.rows() == 0) return object_missing();
    return serve_file(settings_, t.bucket, t.name, r, request);
}

} // namespace vantry::storage
