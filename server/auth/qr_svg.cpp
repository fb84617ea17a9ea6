/*
 * Renders text as an SVG QR code: version 0 lets libqrencode pick the smallest symbol at error
 * level M in 8-bit mode, and each dark module becomes a unit square in one path.
 */
#include "auth/qr_svg.h"

// No "#" or "%" in the markup: the client turns it into a data address without escaping.
#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace vantry::auth {

std::string qr_svg(const std::string& text) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                    QRcode_free);
    if (!code) throw std::runtime_error("QR encoding failed");
    const int quiet = 4, w = code->width, size = w + 2 * quiet;
    std::string path;
    // Bit 0 of a module byte marks it dark; with width 21 the image is 29 units square and the
    // top-left module is M4 4h1v1h-1z.
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            if (code->data[y * w + x] & 1) path += "M" + std::to_string(x + quiet) + " " + std::to_string(y + quiet) + "h1v1h-1z";
    auto s = std::to_string(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s + "\" width=\"" + s + "\" height=\"" + s +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + s + "\" height=\"" + s +
           "\" fill=\"white\"/><path fill=\"black\" d=\"" + path + "\"/></svg>";
}

} // namespace vantry::auth
