#pragma once
#include <string>

namespace vantry::auth {
// The text as a QR code in SVG markup (black modules on white, with the standard quiet zone).
std::string qr_svg(const std::string& text);
}
