// The REST layer's pure stages on one request: parse (query string, select, filters, logic trees,
// order, limits, Prefer, Range, profiles), plan against the schema cache, and render the SQL.
// The input is a request in the text form of fixtures.h, with the target relative to /rest/v1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fixtures.h"
#include "rest/rest.h"

using namespace vantry;

namespace {

// Every $n placeholder of the statement has its bound value.
void check_placeholders(const std::string& sql, std::size_t params) {
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '$' || i + 1 >= sql.size() || sql[i + 1] < '0' || sql[i + 1] > '9') continue;
        std::size_t n = 0, j = i + 1;
        while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9' && n < 100000)
            n = n * 10 + static_cast<std::size_t>(sql[j++] - '0');
        if (n == 0 || n > params)
            fuzz::fault("placeholder $" + std::to_string(n) + " with " + std::to_string(params) + " parameters: " + sql);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    http::Request request = fuzz::request_from_text({reinterpret_cast<const char*>(data), size});
    rest::Options options;
    options.max_rows = 1000;
    auto prepared = rest::prepare(fuzz::schema(), request, options);
    if (auto* reply = std::get_if<http::Response>(&prepared)) {
        fuzz::check_reply(*reply, "the REST layer");
        return 0;
    }
    const auto& p = *std::get<std::shared_ptr<const rest::Prepared>>(prepared);
    check_placeholders(rest::statement_sql(p), rest::statement_params(p).size());
    return 0;
}
