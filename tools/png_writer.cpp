/*
 * Checks that a picture's size and pixel count agree, copies its pixels into one packed run of
 * red, green and blue bytes, and has libpng write them; each failure it finds is thrown as a
 * std::runtime_error.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

void write_png(const std::filesystem::path& path, const platform::Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0)
    throw std::runtime_error("the picture is empty (" + std::to_string(picture.width) + "x" +
                             std::to_string(picture.height) + ")");
  // Widened before multiplying, so the product is not formed in int.
  const auto count = static_cast<std::size_t>(picture.width) * picture.height;
  if (picture.pixels.size() != count)
    throw std::runtime_error("the picture has " + std::to_string(picture.pixels.size()) +
                             " pixels, not " + std::to_string(count));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(count * 3);
  for (const platform::Rgb& pixel : picture.pixels) {
    bytes.push_back(pixel.r);
    bytes.push_back(pixel.g);
    bytes.push_back(pixel.b);
  }
  // The simplified interface reports failures through its message instead of
  // a long jump, which keeps C++ objects out of libpng's error handling.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // The first 0 keeps the samples at 8 bits; the second, the row stride, means rows packed without
  // gaps, as `bytes` holds them.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr);
  if (ok == 0) {
    // Copied out first, because the message lives in the image being released.
    const std::string reason = image.message;
    png_image_free(&image);
    throw std::runtime_error(reason.empty() ? "libpng failed" : reason);
  }
  png_image_free(&image);
}

}  // namespace tools
