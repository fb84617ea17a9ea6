/*
 * Decodes the icon files in the source tree and checks that they agree with one another and with
 * the program. The window icon must equal the first image of the .ico file and the 32-pixel PNG,
 * and larger rasters pass a colour and coverage test. The .icns file must hold only PNG entries of
 * known sizes, and the SVG drawings and desktop entry must carry the expected texts. Small readers
 * do the parsing: read_file loads bytes, le and be32 read integers, decode_png reads into RGBA
 * through libpng's simplified API, and decode_ico walks the icon directory, handing each entry to
 * decode_ico_image.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "context/app_config.h"
#include "context/window_icon.h"

namespace vantry::context {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path top = VANTRY_SOURCE_DIR;

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make a default istreambuf_iterator, the end of the stream; a missing file
    // gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads n bytes little-endian by folding from the highest address down; for example bytes 01 02
// with n of 2 give 0x0201. b.at throws on a read past the end.
std::uint32_t le(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// Big-endian 32-bit read, the order used for the .icns header and entry lengths.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

struct Image {
    std::uint32_t width = 0, height = 0;
    bool has_alpha = false;
    Bytes rgba;
    // Pixels are row-major at four bytes each, so (x, y) starts at byte (y × width + x) × 4.
    std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
        const auto* p = &rgba.at((std::size_t(y) * width + x) * 4);
        return {p[0], p[1], p[2], p[3]};
    }
};

Image decode_png(const std::uint8_t* data, std::size_t size) {
    png_image image;
    // The simplified API needs a zeroed png_image with its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        ADD_FAILURE() << "not a PNG: " << image.message;
        return {};
    }
    // has_alpha records the file's own format before it is overridden to RGBA, so an opaque PNG
    // still reports false.
    Image out{image.width, image.height, (image.format & PNG_FORMAT_FLAG_ALPHA) != 0, {}};
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE sizes the buffer for the requested format, width × height × 4 here.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the natural row width; a failed read is reported, but the
    // partly filled image is still returned.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) ADD_FAILURE() << image.message;
    return out;
}

Image decode_png(const fs::path& path) {
    const Bytes b = read_file(path);
    return decode_png(b.data(), b.size());
}

bool is_png(const Bytes& b, std::size_t at) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= at + 8 && std::memcmp(&b[at], sig, 8) == 0;
}

// One image of an icon file: a 32-bit DIB (bottom-up BGRA over a mask) or an embedded PNG.
Image decode_ico_image(const Bytes& ico, std::size_t offset, std::size_t size) {
    // An entry may hold a whole PNG, recognised by its signature and decoded with the entry's byte
    // size.
    if (is_png(ico, offset)) return decode_png(&ico.at(offset), size);
    EXPECT_EQ(le(ico, offset, 4), 40u); // BITMAPINFOHEADER
    const std::uint32_t w = le(ico, offset + 4, 4), h2 = le(ico, offset + 8, 4);
    // The header height counts the colour rows and the mask rows together, so it is twice the
    // width; only square images are expected.
    EXPECT_EQ(h2, 2 * w);                    // colour rows, then the mask
    EXPECT_EQ(le(ico, offset + 14, 2), 32u); // bits a pixel
    EXPECT_EQ(le(ico, offset + 16, 4), 0u);  // uncompressed
    // The side comes from the width alone; the mask after the colour rows is never read, and alpha
    // comes from each pixel's fourth byte.
    Image out{w, w, true, Bytes(std::size_t(w) * w * 4)};
    const std::size_t pixels = offset + 40;
    for (std::uint32_t y = 0; y < w; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Rows are stored bottom-up, so output row y comes from stored row w−1−y; the stored
            // bytes B, G, R, A are reordered to R, G, B, A.
            const std::size_t src = pixels + (std::size_t(w - 1 - y) * w + x) * 4;
            const std::size_t dst = (std::size_t(y) * w + x) * 4;
            out.rgba[dst + 0] = ico.at(src + 2);
            out.rgba[dst + 1] = ico.at(src + 1);
            out.rgba[dst + 2] = ico.at(src + 0);
            out.rgba[dst + 3] = ico.at(src + 3);
        }
    return out;
}

std::vector<Image> decode_ico(const fs::path& path, std::vector<std::uint32_t>* bit_counts = nullptr) {
    const Bytes ico = read_file(path);
    // The header holds a reserved word of 0, the type word, then the image count at byte 4.
    EXPECT_EQ(le(ico, 0, 2), 0u);
    EXPECT_EQ(le(ico, 2, 2), 1u); // an icon, not a cursor
    std::vector<Image> images;
    for (std::uint32_t i = 0, n = le(ico, 4, 2); i < n; ++i) {
        // The six-byte header is followed by one 16-byte directory entry per image.
        const std::size_t dir = 6 + 16 * std::size_t(i);
        // A width byte of 0 stands for 256 in the icon format.
        const std::uint32_t side = ico.at(dir) == 0 ? 256 : ico.at(dir);
        if (bit_counts) bit_counts->push_back(le(ico, dir + 6, 2));
        // Each entry stores its data size at byte 8 and its file offset at byte 12; the bit count
        // at byte 6 is collected only when the caller asks.
        images.push_back(decode_ico_image(ico, le(ico, dir + 12, 4), le(ico, dir + 8, 4)));
        EXPECT_EQ(images.back().width, side);
        EXPECT_EQ(images.back().height, side);
    }
    return images;
}

Bytes window_icon_bytes() {
    const WindowIcon icon = default_window_icon();
    return Bytes(icon.rgba.begin(), icon.rgba.end());
}

TEST(WindowIcon, IsTheFirstImageOfTheProgramIcon) {
    const WindowIcon icon = default_window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.rgba.size(), 4096u);

    std::vector<std::uint32_t> bits;
    const auto images = decode_ico(top / "icons/icon.ico", &bits);
    std::vector<std::uint32_t> sides;
    for (const auto& image : images) sides.push_back(image.width);
    // The 32-pixel image comes first in the file, which is why images[0] is the one compared with
    // the window icon.
    EXPECT_EQ(sides, (std::vector<std::uint32_t>{32, 16, 24, 48, 64, 256}));
    EXPECT_EQ(bits, std::vector<std::uint32_t>(6, 32));
    // Stops before indexing images[0] if the file held no images.
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images[0].rgba, window_icon_bytes());
    EXPECT_EQ(decode_png(top / "icons/32x32.png").rgba, window_icon_bytes());
}

// Every raster is a rendering of the one drawing: transparent (or, where opaque, tile-coloured) corners,
// the tile colour along the top edge, ivory lettering in the middle.
void expect_product_icon(const Image& image, std::uint32_t side, bool alpha) {
    ASSERT_EQ(image.width, side);
    ASSERT_EQ(image.height, side);
    EXPECT_EQ(image.has_alpha, alpha);
    // Opaque tile colour, probed at a sixteenth of the side in from the top and left edges,
    // halfway along; for 256 that is (128, 16) and (16, 128).
    const std::array<std::uint8_t, 4> tile = {0x1b, 0x17, 0x16, 0xff};
    EXPECT_EQ(image.at(side / 2, side / 16), tile);
    EXPECT_EQ(image.at(side / 16, side / 2), tile);
    // With alpha the corner must be fully transparent; an opaque image must show the tile colour
    // there instead.
    if (alpha) {
        EXPECT_EQ(image.at(0, 0)[3], 0);
    } else {
        EXPECT_EQ(image.at(0, 0), tile);
    }
    std::size_t ivory = 0;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            auto p = image.at(x, y);
            // Only exact matches count, so blended edge pixels of the lettering are not included.
            ivory += p == std::array<std::uint8_t, 4>{0xf2, 0xe7, 0xda, 0xff};
        }
    // Ivory must cover more than 4% and less than 25% of the pixels; for a 256 side that is
    // between about 2621 and 16384 of 65536.
    const double share = double(ivory) / (double(side) * side);
    EXPECT_GT(share, 0.04);
    EXPECT_LT(share, 0.25);
}

TEST(BundleIcons, RastersOfOneDrawing) {
    struct Case {
        const char* path;
        std::uint32_t side;
        bool alpha;
    };
    const Case cases[] = {
        {"icons/32x32.png", 32, true},
        {"icons/128x128.png", 128, true},
        {"icons/128x128@2x.png", 256, true},
        {"web/public/icon-192.png", 192, true},
        {"web/public/apple-touch-icon.png", 180, true},
        {"web/public/icon-512.png", 512, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Rasters under 128 pixels get only a size check.
        if (c.side >= 128) {
            expect_product_icon(decode_png(top / c.path), c.side, c.alpha);
        } else {
            EXPECT_EQ(decode_png(top / c.path).width, c.side); // too small for the lettering test
        }
    }
    const auto images = decode_ico(top / "icons/icon.ico");
    ASSERT_EQ(images.size(), 6u);
    // The last .ico image is the 256-pixel one and must have exactly the pixels of the 256-pixel
    // PNG.
    expect_product_icon(images[5], 256, true);
    EXPECT_EQ(images[5].rgba, decode_png(top / "icons/128x128@2x.png").rgba);

    // Every icon path listed for the bundle must exist in the source tree.
    for (const auto& path : build_app_config().bundle_icons) EXPECT_TRUE(fs::exists(top / path)) << path;
}

TEST(BundleIcons, AppleIconFileHoldsPngRenderings) {
    const Bytes icns = read_file(top / "icons/icon.icns");
    ASSERT_GE(icns.size(), 8u);
    // The file starts with the "icns" tag and its total length, big-endian, which must equal the
    // file size.
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    EXPECT_EQ(be32(icns, 4), icns.size());
    std::map<std::string, std::uint32_t> sides;
    // Each entry is a 4-byte type and a 4-byte length that includes those 8 bytes; requiring a
    // length above 8 that stays inside the file makes the loop always advance and never read past
    // the end.
    for (std::size_t at = 8; at < icns.size();) {
        const std::string type(icns.begin() + std::ptrdiff_t(at), icns.begin() + std::ptrdiff_t(at + 4));
        const std::uint32_t length = be32(icns, at + 4);
        ASSERT_GT(length, 8u);
        ASSERT_LE(at + length, icns.size());
        ASSERT_TRUE(is_png(icns, at + 8)) << type;
        // A repeated type overwrites its earlier side in the map.
        sides[type] = decode_png(&icns[at + 8], length - 8).width;
        at += length;
    }
    // Several types share a side, so the expected map is keyed by type rather than by size.
    EXPECT_EQ(sides, (std::map<std::string, std::uint32_t>{{"icp4", 16},
                                                           {"icp5", 32},
                                                           {"ic07", 128},
                                                           {"ic08", 256},
                                                           {"ic09", 512},
                                                           {"ic10", 1024},
                                                           {"ic11", 32},
                                                           {"ic12", 64},
                                                           {"ic13", 256},
                                                           {"ic14", 512}}));
}

TEST(FrontEndIcons, VectorIconsAreTheDrawingsAndFetchNothing) {
    auto text = [](const fs::path& p) {
        const Bytes b = read_file(p);
        return std::string(b.begin(), b.end());
    };
    const std::string icon = text(top / "web/public/icon.svg"), favicon = text(top / "web/public/favicon.svg");
    // The served vector icons must be byte-for-byte copies of the drawings under icons/.
    EXPECT_EQ(icon, text(top / "icons/vantry.svg"));
    EXPECT_EQ(favicon, text(top / "icons/favicon.svg"));
    // Each drawing must carry its own title and view box and be marked as an image.
    for (const auto& [svg, title, box] :
         {std::tuple{icon, "<title>Vantry by Coravel Co. — app icon</title>", "viewBox=\"0 0 512 512\""},
          std::tuple{favicon, "<title>Vantry by Coravel Co.</title>", "viewBox=\"0 0 64 64\""}}) {
        EXPECT_NE(svg.find(title), std::string::npos);
        EXPECT_NE(svg.find(box), std::string::npos);
        EXPECT_NE(svg.find("role=\"img\""), std::string::npos);
        // Fonts are self-hosted: a drawing pulls in no style sheet or face from another host.
        EXPECT_EQ(svg.find("@import"), std::string::npos);
        // Any "https:" text at all fails, not only a font or style reference.
        EXPECT_EQ(svg.find("https:"), std::string::npos);
    }
}

TEST(DesktopEntry, NamesTheProgramAndItsIcon) {
    const Bytes b = read_file(top / "icons/vantry.desktop");
    const std::string entry(b.begin(), b.end());
    // rfind from position 0 checks that the entry begins with the group header.
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // Each key line is matched with newlines on both sides, so a longer value beginning the same
    // way does not pass.
    for (const char* line : {"\nType=Application\n", "\nName=Vantry\n", "\nExec=vantry\n", "\nIcon=co.coravelco.vantry\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

} // namespace
} // namespace vantry::context
