#include "context/window_icon.h"

#include <array>

namespace vantry::context {
namespace {

// Regenerated with the icons by icons/render.sh.
constexpr std::array<std::uint8_t, 32 * 32 * 4> icon_rgba = {
#include "context/window_icon_rgba.inc"
};

} // namespace

WindowIcon default_window_icon() { return {32, 32, icon_rgba}; }

} // namespace vantry::context
