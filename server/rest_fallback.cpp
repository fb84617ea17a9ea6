// Stands in for the REST library in builds that do not have it.
#include "http/errors.h"
#include "rest/rest.h"

namespace vantry::rest {

class SchemaCache {};

std::shared_ptr<const SchemaCache> load_schema(PGconn*) { return std::make_shared<const SchemaCache>(); }

http::Response handle(PGconn*, const SchemaCache&, const http::Request&) {
    return http::json_error(501, "PGRST000", "The REST layer is not part of this build");
}

http::Response handle(PGconn* conn, const SchemaCache& schema, const http::Request& request, const Options&,
                      const Context&) {
    return handle(conn, schema, request);
}

} // namespace vantry::rest
