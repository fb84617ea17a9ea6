#pragma once
// The modules of this build, in mounting order. The list is made by the build (server/CMakeLists.txt,
// VANTRY_SERVER_MODULES); the app mounts each in turn and names none of them.
#include <vector>

namespace vantry {

struct Services;

struct Module {
    const char* name;
    void (*mount)(Services& services);
};

const std::vector<Module>& modules();

} // namespace vantry
