/*
 * Turns PNG bytes into pictures of colour numbers 0 to 3 and back, leaving the PNG coding to
 * libpng's simplified API. Reading goes from the header to the size check, then to a full decode
 * and a palette lookup for each pixel; writing looks the colours up first and encodes them after.
 * Each direction keeps its image on its own stack under a guard, so calls share no state. A libpng
 * failure leaves as std::runtime_error with the library's message.
 */
#include "course/picture_png.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace authoring {

namespace {

// Frees what libpng holds for an image, on every way out.
struct ImageGuard {
  png_image& image;
  ~ImageGuard() { png_image_free(&image); }
};

std::runtime_error png_failure(const png_image& image, const std::string& what) {
  return std::runtime_error(what + ": " + image.message);
}

}  // namespace

bool is_png(std::string_view bytes) {
  // The size test comes first, so memcmp never reads past the end of a shorter input.
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) == 0;
}

ColourPicture picture_from_png(std::string_view png, const Palette& palette,
                               std::vector<MappedColour>* mapped) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const ImageGuard guard{image};
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw png_failure(image, "not a PNG image that can be read");
  // Only the header has been read here, so an oversized image is refused before its pixel buffer
  // is allocated.
  if (image.width > static_cast<png_uint_32>(max_picture_width) ||
      image.height > static_cast<png_uint_32>(max_picture_height))
    throw std::runtime_error(
        "the image is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
        " pixels, larger than the graphics screen (" + std::to_string(max_picture_width) + "x" +
        std::to_string(max_picture_height) + ")");
  // libpng converts whatever the file holds to four 8-bit samples a pixel, which is why the loop
  // below can step by 4.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    throw png_failure(image, "the PNG image cannot be read");
  ColourPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.reserve(rgba.size() / 4);
  std::map<std::uint32_t, std::size_t> away;  // 0xRRGGBB -> pixels
  for (std::size_t at = 0; at + 3 < rgba.size(); at += 4) {
    const bool opaque = rgba[at + 3] >= 128;
    const platform::Rgb colour{rgba[at], rgba[at + 1], rgba[at + 2]};
    const std::uint8_t nearest = opaque ? nearest_colour(palette, colour) : 0;
    picture.pixels.push_back(nearest);
    const platform::Rgb& shown = palette[nearest];
    // A white pixel shown as AA AA AA is counted under 0xFFFFFF; exact matches and background
    // pixels are not.
    if (mapped && opaque && (shown.r != colour.r || shown.g != colour.g || shown.b != colour.b))
      ++away[(std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b];
  }
  if (mapped) {
    mapped->clear();
    for (const auto& [rgb, pixels] : away) {
      const platform::Rgb colour{static_cast<std::uint8_t>(rgb >> 16),
                                 static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb)};
      mapped->push_back({colour, nearest_colour(palette, colour), pixels});
    }
    // The map yields colours in rising RGB order, and the stable sort keeps that order among equal
    // counts.
    std::stable_sort(
        mapped->begin(), mapped->end(),
        [](const MappedColour& a, const MappedColour& b) { return a.pixels > b.pixels; });
  }
  return picture;
}

std::string png_from_picture(const ColourPicture& picture, const Palette& palette) {
  std::vector<png_byte> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (const std::uint8_t pixel : picture.pixels) {
    // The mask keeps the index within the palette's four colours.
    const platform::Rgb& colour = palette[pixel & 3];
    rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  const ImageGuard guard{image};
  png_alloc_size_t size = 0;
  // With no buffer given, this call only sets size to the bytes needed; the second call writes
  // them.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    throw png_failure(image, "the PNG image cannot be made");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
    throw png_failure(image, "the PNG image cannot be made");
  out.resize(size);
  return out;
}

}  // namespace authoring
