#pragma once
// A folder of its own for a test, removed with all it holds when its owner goes.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
public:
    // Made as <base>/<prefix>-XXXXXX, so runs side by side never share one.
    explicit TempDir(const std::string& prefix, const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        std::string name = (base / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a folder like " + name);
        path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testsupport
