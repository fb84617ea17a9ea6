/*
 * Stores an uploaded object. The handler checks the name and the bucket's size and type limits,
 * and takes the bytes from a multipart form or from the raw body. It writes them to an fsynced
 * temporary file, records the row, and then renames the file into place under a fresh version id.
 * The finish callback, given the commit result, removes the new file on rollback or the replaced
 * version's file on commit, so the disk follows whichever row state survives.
 */
#include "storage/storage_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "core/crypto.h"
#include "core/log.h"

namespace vantry::storage {
namespace {

// Syncs the directory itself so that a rename into it survives a crash; returns false if the
// directory cannot be opened or synced.
bool fsync_dir(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool good = ::fsync(fd) == 0;
    ::close(fd);
    return good;
}

bool write_synced(const fs::path& path, std::string_view bytes) {
    // O_EXCL makes the open fail if the path already exists, so an existing file is never
    // overwritten; the new file is readable only by its owner.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop advances by n until all bytes are
    // written; an interruption by a signal retries, and any other error closes the file and fails.
    while (left > 0) {
        auto n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    bool good = ::fsync(fd) == 0;
    // A close failure also counts as failure, and close runs even when fsync failed so the
    // descriptor is not left open.
    good = ::close(fd) == 0 && good;
    return good;
}

// ---- request bodies ----------------------------------------------------------------------------

struct Upload {
    std::string bytes;
    std::string content_type;
    std::string cache_control;
};

// Matching runs on a lowercased copy, but the value is cut from the original header, so the key
// ignores case while the value keeps it. A key counts only at the start or after a space,
// semicolon or tab, so "name" does not match inside "filename".
std::string header_param(const std::string& header, const std::string& key) {
    // key="value" or key=value, as in Content-Type and Content-Disposition.
    auto lowered = lower(header);
    std::size_t pos = 0;
    while ((pos = lowered.find(key + "=", pos)) != std::string::npos) {
        bool starts = pos == 0 || lowered[pos - 1] == ' ' || lowered[pos - 1] == ';' || lowered[pos - 1] == '\t';
        pos += key.size() + 1;
        if (!starts) continue;
        if (pos < header.size() && header[pos] == '"') {
            auto end = header.find('"', pos + 1);
            return header.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        }
        auto end = header.find(';', pos);
        return trim(header.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    }
    return {};
}

// Only the key's presence counts, with the same start rule as header_param, so filename="" still
// marks a part as the file.
bool has_param(const std::string& header, const std::string& key) {
    auto lowered = lower(header);
    for (std::size_t pos = 0; (pos = lowered.find(key + "=", pos)) != std::string::npos; ++pos)
        if (pos == 0 || lowered[pos - 1] == ' ' || lowered[pos - 1] == ';' || lowered[pos - 1] == '\t') return true;
    return false;
}

// The client's form has a text field "cacheControl" and one file field (its name is empty).
std::optional<Upload> parse_multipart(const std::string& body, const std::string& content_type, std::string& problem) {
    auto boundary = header_param(content_type, "boundary");
    if (boundary.empty() || boundary.size() > 200) {
        problem = "The form has no boundary";
        return std::nullopt;
    }
    const std::string delimiter = "--" + boundary;
    std::optional<Upload> file;
    std::string cache_seconds;
    // Each pass handles one part: its header block ends at the first blank line, and its content
    // ends just before CRLF and the next delimiter.
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) break; // closing delimiter
        if (body.compare(pos, 2, "\r\n") != 0) break;
        pos += 2;
        auto head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string::npos) break;
        auto next = body.find("\r\n" + delimiter, head_end + 4);
        if (next == std::string::npos) {
            problem = "The form ends before its last part";
            return std::nullopt;
        }
        std::string disposition, part_type;
        std::istringstream heads(body.substr(pos, head_end - pos));
        for (std::string line; std::getline(heads, line);) {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            auto name = lower(trim(line.substr(0, colon)));
            auto value = trim(line.substr(colon + 1));
            if (name == "content-disposition")
                disposition = value;
            else if (name == "content-type")
                part_type = value;
        }
        std::string content = body.substr(head_end + 4, next - head_end - 4);
        auto field = header_param(disposition, "name");
        // A part with a filename parameter is the file, whatever its field name. Only the first
        // such part is kept, and a part with no type becomes application/octet-stream.
        if (has_param(disposition, "filename")) {
            if (!file) file = Upload{std::move(content), part_type.empty() ? "application/octet-stream" : part_type, {}};
        } else if (field == "cacheControl") {
            cache_seconds = trim(content);
        }
        pos = next + 2;
    }
    if (!file) {
        problem = "The form holds no file";
        return std::nullopt;
    }
    // cacheControl is used only when it is 1 to 11 decimal digits, e.g. "3600" becomes
    // max-age=3600; any other value leaves cache_control empty.
    if (!cache_seconds.empty() && cache_seconds.size() < 12 && cache_seconds.find_first_not_of("0123456789") == std::string::npos)
        file->cache_control = "max-age=" + cache_seconds;
    return file;
}

} // namespace

// POST /object/<bucket>/<name> (x-upsert: true replaces) and PUT (replaces an object that is there):
// the bytes as a form or as the body.
Outcome Service::upload(const Runner& run, const Target& t, const http::Request& request) const {
    const std::string& method = request.method;
    if (auto p = name_problem(t.name); !p.empty()) return invalid_name(p);

    auto bucket = run("select file_size_limit, allowed_mime_types from storage.buckets where id = $1", {t.bucket});
    if (!bucket.ok()) return db_fail(bucket, "bucket lookup");
    if (bucket.rows() == 0) return bucket_missing();

    Upload file;
    auto content_type = request.header("content-type").value_or("");
    if (base_type(content_type) == "multipart/form-data") {
        std::string problem;
        auto parsed = parse_multipart(request.body, content_type, problem);
        if (!parsed) return fail("400", "InvalidRequest", problem);
        file = std::move(*parsed);
    } else {
        file.bytes = request.body;
        file.content_type = content_type.empty() ? "application/octet-stream" : content_type;
        file.cache_control = trim(request.header("cache-control").value_or(""));
    }
    // A content type that is over 255 characters, not printable, or has no slash in its base type
    // rejects the request, while an unusable cache-control value is only dropped.
    if (!printable(file.content_type, 255) || base_type(file.content_type).find('/') == std::string::npos)
        return fail("400", "InvalidRequest", "The content type is not valid");
    if (!printable(file.cache_control, 100)) file.cache_control.clear();

    // file_size_limit is compared in bytes, and a null limit skips the check.
    if (!bucket.is_null(0, 0) && static_cast<long long>(file.bytes.size()) > std::stoll(bucket.get(0, 0)))
        return fail("413", "Payload too large", "The object exceeded the maximum allowed size");
    if (!bucket.is_null(0, 1)) {
        // A text[] literal of simple type names, e.g. {image/jpeg,image/*}.
        auto literal = bucket.get(0, 1);
        auto type = base_type(file.content_type);
        bool allowed = false;
        std::string item;
        std::istringstream list(literal.substr(1, literal.size() >= 2 ? literal.size() - 2 : 0));
        while (std::getline(list, item, ',')) {
            item = lower(trim(item));
            if (item.size() >= 2 && item.front() == '"') item = item.substr(1, item.size() - 2);
            if (item == type || (item.size() > 2 && item.ends_with("/*") && type.rfind(item.substr(0, item.size() - 1), 0) == 0))
                allowed = true;
        }
        if (!allowed) return fail("415", "invalid_mime_type", "mime type " + type + " is not supported");
    }

    // The file first (temp + fsync + rename), then the row; a failed row removes the file again.
    const std::string version = core::random_uuid();
    const fs::path final_path = file_path(settings_, t.bucket, version);
    const fs::path tmp_dir = settings_.data_dir / t.bucket / ".tmp";
    const fs::path tmp_path = tmp_dir / version;
    std::error_code ec;
    fs::create_directories(tmp_dir, ec);
    // The final path's parent is created now so that the later rename has a target directory.
    fs::create_directories(final_path.parent_path(), ec);
    if (!write_synced(tmp_path, file.bytes)) {
        core::log("storage", "could not write ", tmp_path, ": ", std::strerror(errno));
        fs::remove(tmp_path, ec);
        return fail("500", "internal", "Storage failed — try again", 500);
    }

    // PUT always replaces; POST replaces only when x-upsert is "true", ignoring case and
    // surrounding spaces.
    const bool upsert = method == "PUT" || lower(trim(request.header("x-upsert").value_or(""))) == "true";
    const std::vector<std::optional<std::string>> params{
        t.bucket, t.name, file.content_type, std::to_string(file.bytes.size()), version, file.cache_control};
    Result r{nullptr};
    // Each branch returns the row id and the version it replaced. PUT and upsert read the old
    // version through the old CTE, which sees the row as it was before the statement, and a plain
    // insert returns null.
    if (method == "PUT") {
        r = run("with old as (select version from storage.objects where bucket_id = $1 and name = $2) "
                "update storage.objects set content_type = $3, size = $4::bigint, version = $5::uuid, "
                "cache_control = nullif($6, ''), updated_at = now() where bucket_id = $1 and name = $2 "
                "returning id, (select version from old)",
                params);
    } else if (upsert) {
        r = run("with old as (select version from storage.objects where bucket_id = $1 and name = $2) "
                "insert into storage.objects (bucket_id, name, owner, content_type, size, version, cache_control) "
                "values ($1, $2, auth.uid(), $3, $4::bigint, $5::uuid, nullif($6, '')) "
                "on conflict (bucket_id, name) do update set owner = excluded.owner, content_type = excluded.content_type, "
                "size = excluded.size, version = excluded.version, cache_control = excluded.cache_control, updated_at = now() "
                "returning id, (select version from old)",
                params);
    } else {
        r = run("insert into storage.objects (bucket_id, name, owner, content_type, size, version, cache_control) "
                "values ($1, $2, auth.uid(), $3, $4::bigint, $5::uuid, nullif($6, '')) returning id, null::uuid",
                params);
    }
    if (!r.ok() || r.rows() == 0) {
        fs::remove(tmp_path, ec);
        if (r.ok()) return object_missing(); // PUT of an object that is not there
        return db_fail(r, "upload");
    }
    // The file is renamed only after the row is written, so a database failure never touches the
    // file of an existing object; the directory sync makes the rename durable before the reply.
    if (::rename(tmp_path.c_str(), final_path.c_str()) != 0 || !fsync_dir(final_path.parent_path())) {
        core::log("storage", "could not place ", final_path, ": ", std::strerror(errno));
        fs::remove(tmp_path, ec);
        fs::remove(final_path, ec);
        return fail("500", "internal", "Storage failed — try again", 500);
    }
    const std::string id = r.get(0, 0);
    // An empty old version means nothing was replaced, so the callback has no old file to remove.
    const std::string old_version = r.get(0, 1);
    Outcome out{reply(200, {{"Id", id}, {"Key", t.bucket + "/" + t.name}}), {}};
    const fs::path old_path = old_version.empty() ? fs::path() : file_path(settings_, t.bucket, old_version);
    // The old file is removed only after commit, so it stays available on rollback, when the old
    // row still points at it.
    out.finish = [final_path, old_path](bool committed) {
        std::error_code e;
        if (!committed)
            fs::remove(final_path, e);
        else if (!old_path.empty())
            fs::remove(old_path, e);
    };
    return out;
}

} // namespace vantry::storage
