// Decoded images of the skin.
//
// A Bitmap owns its pixels, independently of the package bytes it was decoded
// from. Pixels are 32-bit words in cairo's ARGB32 layout (premultiplied alpha,
// native byte order), so the drawing code can wrap them in a cairo image
// surface without copying. Decoding needs no display and may run on any
// thread; a Bitmap belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace config {

struct Bitmap {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    std::vector<uint8_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
    // The premultiplied ARGB word at (x, y); 0 (transparent) outside the image.
    uint32_t Pixel(int x, int y) const;
};

// Decodes PNG bytes. False, leaving `out` empty, when they are not a PNG image.
bool DecodePng(const uint8_t* data, size_t size, Bitmap& out);

// The width x height rectangle whose top-left corner is (x, y) in `source`,
// copied pixel for pixel. Parts of the rectangle outside the source stay
// transparent; a rectangle without area gives an empty bitmap.
Bitmap CropBitmap(const Bitmap& source, int x, int y, int width, int height);

}  // namespace config
