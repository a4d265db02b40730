// Picture files and PNG images: the bytes of the put-image format, round
// trips both ways, the nearest colour, and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "course/palette.h"
#include "course/picture_buffers.h"
#include "course/picture_file.h"
#include "course/picture_png.h"

namespace {

using namespace authoring;

// The generator is seeded by the caller, so a test sees the same pixels on each run and a failure
// can be repeated.
ColourPicture random_picture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  ColourPicture picture{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    picture.pixels.push_back(static_cast<std::uint8_t>(random() % 4));
  return picture;
}

TEST(PictureFile, BytesOfTheFormat) {
  // 5x2: a row is 10 bits, two bytes; the high bits are the left pixels.
  const ColourPicture picture{5, 2, {0, 1, 2, 3, 1, 3, 3, 3, 3, 3}};
  // Pixels 0, 1, 2, 3 pack as 00 01 10 11, which is 0x1B; the fifth, 1, fills the top two bits of
  // the next byte, 0x40. The second row gives 0xFF and 0xC0 in the same way. The explicit length
  // is needed because the bytes contain zeros.
  EXPECT_EQ(encode_picture(picture, false), std::string("\x0A\x00\x02\x00\x1B\x40\xFF\xC0", 8));
  const std::string image = encode_picture(picture, true);
  // The last two header bytes are the length, 8: four bytes of size words and two rows of two
  // bytes.
  EXPECT_EQ(image.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\x08\x00", 7));
  EXPECT_EQ(loaded_size(image), 8u);
}

TEST(PictureFile, RoundTripOfEveryRowPadding) {
  // Widths 1 to 9 reach each remainder of four pixels a byte, in rows of one, two and three bytes.
  for (int width = 1; width <= 9; ++width) {
    for (const bool header : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (header ? " with header" : ""));
      const ColourPicture picture = random_picture(width, 3, static_cast<unsigned>(width));
      // Starting from 99 shows that decode_picture itself stores the 0.
      std::size_t extra = 99;
      const ColourPicture back = decode_picture(encode_picture(picture, header), &extra);
      EXPECT_EQ(back.width, width);
      EXPECT_EQ(back.height, 3);
      EXPECT_EQ(back.pixels, picture.pixels);
      EXPECT_EQ(extra, 0u);
    }
  }
  std::size_t extra = 0;
  decode_picture(encode_picture(random_picture(4, 1, 1), false) + "xyz", &extra);
  EXPECT_EQ(extra, 3u);
}

TEST(PictureFile, RefusesFilesThatHoldNoPicture) {
  // In turn: a width without a height, a width of 0, a height of 0, two 2-byte rows with only
  // three bytes, and a memory-image header followed by a single size word.
  for (const std::string& file :
       {std::string("\x08\x00", 2), std::string("\x00\x00\x05\x00", 4),
        std::string("\x08\x00\x00\x00", 4), std::string("\x10\x00\x02\x00\xFF\xFF\xFF", 7),
        std::string("\xFD\x00\xB8\x00\x00\x00\x00\x08\x00", 9)}) {
    EXPECT_THROW(decode_picture(file), std::runtime_error) << file.size();
  }
}

TEST(PicturePng, RoundTripInBothPalettes) {
  for (const int palette : {0, 1}) {
    const Palette colours = screen_palette(palette, 0);
    const ColourPicture picture = random_picture(37, 11, 7);
    // The trip is exact only because the palette's four colours differ; two equal ones would both
    // come back as the lower number.
    const ColourPicture back = picture_from_png(png_from_picture(picture, colours), colours);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.pixels, picture.pixels);
  }
}

TEST(PicturePng, NearestColourOfTheScreen) {
  const Palette palette = screen_palette(1, 0);
  EXPECT_EQ(palette[0], (platform::Rgb{0, 0, 0}));
  EXPECT_EQ(palette[1], (platform::Rgb{0x00, 0xAA, 0xAA}));
  EXPECT_EQ(palette[2], (platform::Rgb{0xAA, 0x00, 0xAA}));
  EXPECT_EQ(palette[3], (platform::Rgb{0xAA, 0xAA, 0xAA}));
  // This colour is off colour 1 by 16, 22 and 26 in red, green and blue, and further from the
  // other three.
  EXPECT_EQ(nearest_colour(palette, {0x10, 0xC0, 0x90}), 1);
  EXPECT_EQ(nearest_colour(palette, {0xFF, 0x20, 0xFF}), 2);
  EXPECT_EQ(nearest_colour(palette, {0xFF, 0xFF, 0xFF}), 3);
  EXPECT_EQ(nearest_colour(palette, {0x30, 0x20, 0x20}), 0);
  // Colours that show the same: the lowest number.
  EXPECT_EQ(nearest_colour(screen_palette(1, 3), {0x00, 0xAA, 0xAA}), 0);
  // The second argument chooses what colour 0 shows, the first the set that colours 1 to 3 come
  // from.
  EXPECT_EQ(screen_palette(0, 1)[0], (platform::Rgb{0x00, 0x00, 0xAA}));
  EXPECT_EQ(screen_palette(0, 0)[1], (platform::Rgb{0x00, 0xAA, 0x00}));
  const Palette named = parse_colours("0,#102030,15,4");
  EXPECT_EQ(named[1], (platform::Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(named[2], (platform::Rgb{0xFF, 0xFF, 0xFF}));
  // These cover a wrong count of entries, a number above 15, a hex colour one digit short,
  // letters, an empty entry and a negative number.
  for (const char* wrong :
       {"", "1,2,3", "1,2,3,4,5", "1,2,3,16", "1,2,3,#12345", "a,b,c,d", "1,2,,3", "-1,2,3,4"})
    EXPECT_THROW(parse_colours(wrong), std::runtime_error) << wrong;
}

TEST(PicturePng, RefusesImagesThatAreNoPictures) {
  const Palette palette = screen_palette(1, 0);
  // The signature is right here, so the refusal has to come from decoding what follows it.
  EXPECT_THROW(picture_from_png("\x89PNG\r\n\x1A\nbroken", palette), std::runtime_error);
  // Writing has no size limit, so a picture one pixel too wide can be made into a PNG and is
  // refused on reading.
  EXPECT_THROW(picture_from_png(png_from_picture(random_picture(321, 1, 1), palette), palette),
               std::runtime_error);
  EXPECT_THROW(picture_from_png(png_from_picture(random_picture(1, 201, 1), palette), palette),
               std::runtime_error);
  // The limits are inclusive: a picture of the full screen passes.
  EXPECT_NO_THROW(
      picture_from_png(png_from_picture(random_picture(320, 200, 1), palette), palette));
}

TEST(PictureBuffers, LargestFirstAndWhatFits) {
  const auto buffers = picture_buffers();
  for (const PictureBuffer& buffer : buffers) EXPECT_LE(buffer.capacity, buffers[0].capacity);
  EXPECT_EQ(buffers[0].capacity, 7402u);
  EXPECT_EQ(picture_buffer_of("picture-text-page")->capacity, 102u);
  EXPECT_EQ(picture_buffer_of("picture-response")->capacity, 4002u);
  EXPECT_EQ(picture_buffer_of("matching-exercise"), nullptr);
  // One byte more than the largest buffer holds, so nothing fits.
  EXPECT_EQ(buffers_fitting(7403), "none");
  EXPECT_EQ(buffers_fitting(5000), "picture-response left speaker (7402)");
  // A file of exactly the buffer's capacity still fits.
  EXPECT_NE(buffers_fitting(102).find("picture-text-page VEKO.SCR (102)"), std::string::npos);
}

}  // namespace
