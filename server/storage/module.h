#pragma once
// Object storage at /storage/v1: each request runs in the caller's request transaction; files are
// kept or dropped once that transaction's fate is known.
#include "services.h"

namespace vantry::storage {

void mount(Services& services);

} // namespace vantry::storage
