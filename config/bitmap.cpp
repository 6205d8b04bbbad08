/*
 * Turns PNG bytes into bitmaps of premultiplied 32-bit pixel words and copies rectangles out of
 * them. DecodePng lets a gdk-pixbuf loader decode the bytes, accepts only an 8-bit RGB result
 * within kMaxPixels, and repacks each row at four bytes per pixel. Pixel and CropBitmap then
 * address that buffer through width, height and stride.
 */
#include "config/bitmap.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

namespace config {
namespace {

// Largest image accepted, in pixels: far above any skin, far below what would
// exhaust memory.
constexpr int64_t kMaxPixels = 64 * 1024 * 1024;

// Scales each colour by alpha/255, rounding to nearest, and packs alpha, red, green and blue from
// the high byte down. For r = 200 and a = 128, (25600 + 127) / 255 = 100; with a = 255 every
// channel is unchanged.
uint32_t Premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const auto scale = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
    return (static_cast<uint32_t>(a) << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

}  // namespace

// Coordinates outside the image give 0 instead of a read past the buffer; memcpy builds the word
// without relying on the byte vector's alignment.
uint32_t Bitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    uint32_t word;
    std::memcpy(&word, pixels.data() + static_cast<size_t>(y) * stride + x * 4, 4);
    return word;
}

bool DecodePng(const uint8_t* data, size_t size, Bitmap& out) {
    // Reset first so that every false return leaves out empty.
    out = Bitmap{};
    if (data == nullptr || size == 0) return false;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) return false;
    const bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
    // The loader is closed even after a failed write. The pixbuf belongs to the loader and is
    // fetched only when both steps succeeded.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    bool ok = false;
    if (pixbuf != nullptr && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        // The area is multiplied in 64 bits so large dimensions cannot overflow int.
        if (width > 0 && height > 0 && static_cast<int64_t>(width) * height <= kMaxPixels &&
            channels >= (alpha ? 4 : 3)) {
            const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
            const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
            out.width = width;
            out.height = height;
            out.stride = width * 4;
            out.pixels.resize(static_cast<size_t>(out.stride) * height);
            for (int y = 0; y < height; ++y) {
                // Source rows may be padded, so each one starts at y * rowstride rather than at a
                // multiple of width * channels.
                const guchar* row = src + static_cast<size_t>(y) * rowstride;
                uint8_t* dst = out.pixels.data() + static_cast<size_t>(y) * out.stride;
                for (int x = 0; x < width; ++x) {
                    const guchar* p = row + x * channels;
                    const uint32_t word = Premultiply(p[0], p[1], p[2], alpha ? p[3] : 255);
                    std::memcpy(dst + x * 4, &word, 4);
                }
            }
            ok = true;
        }
    }
    g_object_unref(loader);
    return ok;
}

Bitmap CropBitmap(const Bitmap& source, int x, int y, int width, int height) {
    Bitmap out;
    if (width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    out.stride = width * 4;
    out.pixels.assign(static_cast<size_t>(out.stride) * height, 0);
    // Copy the part of the rectangle that overlaps the source, row by row.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    // The overlap is clamped in 64 bits so x + width cannot overflow. Example: a 10x10 source
    // cropped at (-2, 8) to 5x5 gives left 0, top 8, right 3 and bottom 10, so rows 8 and 9 each
    // copy three pixels into output columns 2 to 4.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, source.width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, source.height);
    // The left < right test skips every copy when the rectangle lies wholly beside the source.
    for (int64_t sy = top; sy < bottom && left < right; ++sy) {
        std::memcpy(out.pixels.data() + (sy - y) * out.stride + (left - x) * 4,
                    source.pixels.data() + sy * source.stride + left * 4,
                    static_cast<size_t>(right - left) * 4);
    }
    return out;
}

}  // namespace config
