/*
 * Converts between a ColourPicture, with one byte for each pixel, and the packed file form: an
 * optional memory header, the width in bits and the height as low-byte-first words, then rows of
 * four pixels a byte. Encoding and decoding share the row size and the bit order, so a change to
 * one needs the same change in the other.
 */
#include "course/picture_file.h"

#include <stdexcept>

namespace authoring {

namespace {

std::size_t row_bytes(int width) {
  // Two bits a pixel, rounded up to whole bytes: 5 pixels are 10 bits and take 2 bytes.
  return (2 * static_cast<std::size_t>(width) + 7) / 8;
}

std::string_view without_header(std::string_view file) {
  // The first byte is enough to tell the forms apart: without a header it is the low byte of the
  // width in bits, which encode_picture writes as an even number, and 0xFD is odd.
  if (file.size() >= memory_header_size && static_cast<unsigned char>(file[0]) == 0xFD)
    file.remove_prefix(memory_header_size);
  return file;
}

}  // namespace

std::string encode_picture(const ColourPicture& picture, bool memory_header) {
  // The file counts the width in bits, two for each pixel. It has one 16-bit word for this, so
  // widths up to 32767 can be stored.
  const int width_bits = 2 * picture.width;
  const std::size_t row = row_bytes(picture.width);
  const std::size_t body = 4 + row * static_cast<std::size_t>(picture.height);
  std::string out;
  if (memory_header) {
    // Segment 0xB800 (the graphics screen), offset 0, and the length of what follows.
    out = {'\xFD',
           '\x00',
           '\xB8',
           '\x00',
           '\x00',
           static_cast<char>(body & 0xFF),
           static_cast<char>((body >> 8) & 0xFF)};
  }
  out += static_cast<char>(width_bits & 0xFF);
  out += static_cast<char>((width_bits >> 8) & 0xFF);
  out += static_cast<char>(picture.height & 0xFF);
  out += static_cast<char>((picture.height >> 8) & 0xFF);
  for (int y = 0; y < picture.height; ++y) {
    // Starting from zero bytes lets the pixels be added with OR and leaves the unused bits at the
    // end of a row 0.
    std::string line(row, '\0');
    for (int x = 0; x < picture.width; ++x) {
      // The leftmost pixel takes the highest bits: x = 0 shifts by 6, x = 3 by 0.
      const int shift = 6 - 2 * (x % 4);
      line[static_cast<std::size_t>(x / 4)] |= static_cast<char>((picture.at(x, y) & 3) << shift);
    }
    out += line;
  }
  return out;
}

std::size_t loaded_size(std::string_view file) {
  return without_header(file).size();
}

ColourPicture decode_picture(std::string_view file, std::size_t* extra) {
  const std::string_view body = without_header(file);
  if (body.size() < 4)
    throw std::runtime_error(
        "a picture file starts with its width and height (4 bytes); this "
        "one holds " +
        std::to_string(body.size()));
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(body[i]); };
  ColourPicture picture;
  // Halving turns bits into pixels, 640 into 320. A width of 1 bit becomes 0 pixels and is refused
  // below.
  picture.width = (byte(0) | byte(1) << 8) / 2;
  picture.height = byte(2) | byte(3) << 8;
  if (picture.width == 0 || picture.height == 0)
    throw std::runtime_error("the picture is " + std::to_string(picture.width) + "x" +
                             std::to_string(picture.height) + " pixels: it shows nothing");
  const std::size_t row = row_bytes(picture.width);
  const std::size_t needed = 4 + row * static_cast<std::size_t>(picture.height);
  // This must come before the pixels are read, as the loop indexes the body without a check of its
  // own. A 320x200 picture needs 4 + 80 * 200 = 16004 bytes.
  if (body.size() < needed)
    throw std::runtime_error("a picture of " + std::to_string(picture.width) + "x" +
                             std::to_string(picture.height) + " pixels needs " +
                             std::to_string(needed) + " bytes; the file holds " +
                             std::to_string(body.size()));
  // Bytes after the last row are no error; they are counted for a caller that passes a pointer.
  if (extra) *extra = body.size() - needed;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // At width 320, pixel (5, 1) is in byte 4 + 80 + 1 = 85, shifted down by 4.
      const std::size_t at =
          4 + static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x / 4);
      picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                     static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>((byte(at) >> (6 - 2 * (x % 4))) & 3);
    }
  }
  return picture;
}

}  // namespace authoring
