/*
 * Deletes storage objects in one bucket. It takes the names from the path or from the body's
 * prefixes list, deletes their rows in one statement, and builds the reply from the returned rows.
 * Each file on disk is named by its row's version. The finish callback removes those files only if
 * the transaction committed, so a rollback leaves every file in place.
 */
#include "storage/storage_common.h"

namespace vantry::storage {

// DELETE /object/<bucket>/<name>, or /object/<bucket> with "prefixes": the rows go now, their files
// once the transaction has committed.
Outcome Service::remove(const Runner& run, const Target& t, const http::Request& request) const {
    std::vector<std::string> names;
    if (!t.name.empty()) {
        names.push_back(t.name);
    } else {
        auto body = body_json(request);
        if (!body || !(*body)["prefixes"].is_array() || (*body)["prefixes"].size() > 1000)
            return fail("400", "InvalidRequest", "prefixes must be a list of object names");
        // Entries that are not strings or that fail name_problem are skipped without an error, so
        // a list of only bad names deletes nothing and returns an empty list.
        for (const auto& p : (*body)["prefixes"])
            if (p.is_string() && name_problem(p.get<std::string>()).empty()) names.push_back(p.get<std::string>());
    }
    auto r = run("delete from storage.objects where bucket_id = $1 "
                 "and name in (select jsonb_array_elements_text($2::jsonb)) "
                 "returning id, name, bucket_id, owner, content_type, size, version, created_at, updated_at, metadata",
                 {t.bucket, json(names).dump()});
    if (!r.ok()) return db_fail(r, "remove");
    auto list = json::array();
    std::vector<fs::path> files;
    for (int i = 0; i < r.rows(); ++i) {
        json owner = r.is_null(i, 3) ? json(nullptr) : json(r.get(i, 3));
        list.push_back({{"id", r.get(i, 0)},
                        {"name", r.get(i, 1)},
                        {"bucket_id", r.get(i, 2)},
                        {"owner", owner},
                        {"created_at", r.get(i, 7)},
                        {"updated_at", r.get(i, 8)},
                        {"metadata", {{"mimetype", r.get(i, 4)}, {"size", std::stoll(r.get(i, 5))}}}});
        files.push_back(file_path(settings_, t.bucket, r.get(i, 6)));
    }
    // Only the single-name form reports a missing object; the prefixes form answers 200 with
    // whatever rows were deleted, even none.
    if (!t.name.empty() && list.empty()) return object_missing();
    Outcome out{reply(200, !t.name.empty() ? json{{"message", "Successfully deleted"}} : list), {}};
    out.finish = [files](bool committed) {
        if (!committed) return;
        std::error_code ec;
        for (auto& f : files) fs::remove(f, ec);
    };
    return out;
}

} // namespace vantry::storage
