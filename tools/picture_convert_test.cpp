// course picture convert: PNG to picture file and back, what it prints, and
// what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "course/picture_file.h"
#include "course/picture_png.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Builds a picture row by row, width times height pixels, whose colour is (x + y) % 4. Row 0 runs
// 0, 1, 2, 3 and row 1 starts at 1, so all four colours occur and neighbouring rows differ; a
// converter that swapped colours or slipped a row would not give the same pixels back.
authoring::ColourPicture stripes(int width, int height) {
  authoring::ColourPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.pixels.push_back(static_cast<std::uint8_t>((x + y) % 4));
  return picture;
}

TEST(PictureConvert, PngToPictureAndBack) {
  Scratch scratch;
  const auto picture = stripes(30, 20);
  // Drawn in palette 0 on blue: converted with the same colours it comes back.
  const authoring::Palette colours = authoring::screen_palette(0, 1);
  const auto png = scratch.write("face.png", authoring::png_from_picture(picture, colours));
  const auto scr = scratch.path("face.scr");
  // The two options spell out the colours the PNG was drawn in, palette 0 on background 1, so each
  // PNG colour has its own index to go back to.
  const CourseRun to_picture = course(
      {"picture", "convert", png.string(), scr.string(), "--palette", "0", "--background", "1"});
  EXPECT_EQ(to_picture.status, 0) << to_picture.err;
  // 30 pixels of 2 bits are 60 bits, rounded up to 8 bytes a row; 20 rows make 160, and 4 bytes of
  // size in front give 164. That is below every buffer size named here, so the whole list is
  // printed.
  EXPECT_EQ(to_picture.out,
            scr.string() +
                ": 30x20 pixels, 164 bytes; fits picture-response left speaker (7402), "
                "picture-response right speaker (4002), face-selection faces (1002), "
                "course-controller shared_picture (1002), picture-set-page captioned "
                "pictures (702)\n");
  EXPECT_EQ(read_file(scr), authoring::encode_picture(picture, false));

  const auto back = scratch.path("back.png");
  // The list 1,2,4,6 names the same four colours as palette 0 on background 1, which is why the
  // check below can decode with `colours`.
  const CourseRun to_png =
      course({"picture", "convert", scr.string(), back.string(), "--colours", "1,2,4,6"});
  EXPECT_EQ(to_png.status, 0) << to_png.err;
  EXPECT_NE(to_png.out.find(": 30x20 pixels, PNG of "), std::string::npos) << to_png.out;
  EXPECT_EQ(authoring::picture_from_png(read_file(back), colours).pixels, picture.pixels);

  // A memory image is read as the programs read it.
  const auto image = scratch.path("image.scr");
  const CourseRun with_header =
      course({"picture", "convert", png.string(), image.string(), "--memory-header"});
  EXPECT_EQ(with_header.status, 0) << with_header.err;
  // The header adds 7 bytes to the 164, and both sizes are printed.
  EXPECT_NE(with_header.out.find("164 bytes (171 with the memory-image header)"),
            std::string::npos);
  EXPECT_EQ(course({"picture", "convert", image.string(), back.string()}).status, 0);
}

TEST(PictureConvert, RefusesWhatNoProgramCanLoad) {
  Scratch scratch;
  const authoring::Palette colours = authoring::screen_palette(1, 0);
  // 320x92 pixels is 7364 bytes and fits; 320x93 is 7444 and fits no buffer.
  const auto fits =
      scratch.write("fits.png", authoring::png_from_picture(stripes(320, 92), colours));
  // 80 bytes a row times 92 is 7360, plus 4 is 7364, within 7402. One row more adds 80 and passes
  // the limit.
  EXPECT_EQ(course({"picture", "convert", fits.string(), scratch.path("fits.scr").string()}).status,
            0);
  const auto large =
      scratch.write("large.png", authoring::png_from_picture(stripes(320, 93), colours));
  const auto out = scratch.path("large.scr");
  const CourseRun refused = course({"picture", "convert", large.string(), out.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "course picture convert: " + large.string() +
                             ": the picture file would hold 7444 bytes (320x93 pixels), more than "
                             "the largest picture buffer, picture-response left speaker (7402); " +
                             out.string() + " not written\n");
  // A refusal must leave no output behind, not even an empty or partial file.
  EXPECT_FALSE(std::filesystem::exists(out));

  // The length 5 is given because the text holds zero bytes, at which a plain literal would end.
  // The size words are 32 bits a row and 9 rows: 4 bytes times 9, plus the 4 of the size, is the
  // 40 expected below.
  const auto broken = scratch.write("broken.scr", std::string("\x20\x00\x09\x00\x01", 5));
  const CourseRun short_file = course({"picture", "convert", broken.string(), out.string()});
  EXPECT_EQ(short_file.status, 1);
  EXPECT_NE(short_file.err.find("needs 40 bytes; the file holds 5"), std::string::npos);
  // Each row breaks one rule of the command line. The test creates neither a nor b, and status 2
  // instead of 1 shows that the arguments are judged before the files.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"picture"},
           {"picture", "convert", "a"},
           {"picture", "convert", "a", "b", "--palette", "2"},
           {"picture", "convert", "a", "b", "--background", "16"},
           {"picture", "convert", "a", "b", "--colours", "1,2,3"},
           {"picture", "convert", "a", "b", "--colours", "1,2,3,4", "--palette", "1"}}) {
    const CourseRun done = course(args);
    EXPECT_EQ(done.status, 2) << done.err;
    EXPECT_NE(done.err.find("--help"), std::string::npos) << done.err;
  }
}

}  // namespace
