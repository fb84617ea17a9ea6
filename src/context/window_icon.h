#pragma once
// The window's built-in icon: the first image of the executable's icon (icons/icon.ico), unpacked.
#include <cstdint>
#include <span>

namespace vantry::context {

struct WindowIcon {
    std::uint32_t width = 0, height = 0;
    std::span<const std::uint8_t> rgba; // four bytes a pixel (red, green, blue, alpha), rows from the top
};

WindowIcon default_window_icon();

} // namespace vantry::context
