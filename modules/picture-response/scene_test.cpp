// The stage of each variant: which pictures are loaded, where they stand,
// the hand-back, and the faults of pictures that do not fit their buffers.
#include <gtest/gtest.h>

#include "modules/picture-response/stage_fixture.h"

namespace picture_response::testing {
namespace {

// A text that shows and waits for nothing: the stage stays as it was set up.
const std::vector<std::string> quiet_text = {"B"};

// left_name serves as both module_arg[2] and the name of the picture file, since variant 3 picks
// the left corner by that name: "left" stands at (20, 75), "SILM" at (1, 75).
struct LayoutCase {
  std::string variant;
  std::string left_name;
  int left_x, left_y, right_x, right_y;
};

TEST(PictureResponseScene, PicturesStandWhereTheVariantPutsThem) {
  // Variants "2" and "2.0" share a layout function but not a layout: run() hands layout_a the text
  // of the argument, not its number, so the right picture stands at x 200 for the first and 230
  // for the second.
  const std::vector<LayoutCase> cases = {
      {"1", "left", 10, 80, 230, 80}, {"4", "left", 10, 80, 230, 80},
      {"2", "left", 10, 80, 200, 80}, {"2.0", "left", 10, 80, 230, 80},
      {"3", "left", 20, 75, 180, 75}, {"3", "SILM", 1, 75, 180, 75},
      {"5", "left", 70, 75, 180, 75}, {"6", "left", 1, 53, 230, 53},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE("variant " + c.variant + ", left picture " + c.left_name);
    Stage stage(quiet_text, {"module_arg[1]=" + c.variant, "module_arg[2]=" + c.left_name,
                             "module_arg[3]=right"});
    // The two pictures differ in size and colour, so a probe that finds the wrong one fails.
    stage.picture(c.left_name, picture_file(8, 4, 2));
    stage.picture("right", picture_file(4, 2, 3));
    const auto run = stage.run();
    ASSERT_EQ(run.status, 0) << run.err;
    // Two opposite corners must be drawn and the pixels just past the right and bottom edges must
    // not. For a corner at (10, 80) the 8x4 picture ends at (17, 83), so (18, 80) and (10, 84) are
    // background.
    EXPECT_EQ(stage.pixel(c.left_x, c.left_y), 2);
    EXPECT_EQ(stage.pixel(c.left_x + 7, c.left_y + 3), 2);
    EXPECT_EQ(stage.pixel(c.left_x + 8, c.left_y), 0);
    EXPECT_EQ(stage.pixel(c.left_x, c.left_y + 4), 0);
    EXPECT_EQ(stage.pixel(c.right_x, c.right_y), 3);
    EXPECT_EQ(stage.pixel(c.right_x + 3, c.right_y + 1), 3);
    // Here the probes lie left of the corner and above it, which pins the corner from the other
    // side.
    EXPECT_EQ(stage.pixel(c.right_x - 1, c.right_y), 0);
    EXPECT_EQ(stage.pixel(c.right_x, c.right_y - 1), 0);
  }
}

TEST(PictureResponseScene, GraphicsScreenAndHandBack) {
  // quiet_text waits for nothing, so the space is there for the pause set up by pause_mode and
  // prompt_text.
  Stage stage(quiet_text, {"module_arg[5]=RESP1", "exit_pause_mode=3", "pause_mode=1",
                           "prompt_pos=2579", "prompt_text=Go"});
  const auto run = stage.run("<Space>");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto& screen = stage.shown()["screen"];
  EXPECT_EQ(screen["mode"], "graphics");
  EXPECT_EQ(screen["colours"]["background"], 0);
  EXPECT_EQ(screen["colours"]["palette"], 1);
  // The default variant 1 makes one pass and does not look for "RESP", so the value passed in is
  // simply emptied at the end of run().
  EXPECT_EQ(stage.cell("module_arg[5]"), "");
  EXPECT_EQ(stage.cell("pause_mode"), "3");
  EXPECT_EQ(stage.cell("prompt_pos"), "2539");
  EXPECT_EQ(stage.shown()["program"]["state"], "handed over");
}

TEST(PictureResponseScene, QuitShowsNothingAndKeepsTheArguments) {
  // Quitting must skip run() altogether. The ">" record would show a balloon if the scene went on,
  // unlike quiet_text.
  Stage stage({">Hello"}, {"module_arg[5]=RESP1", "pause_mode=3", "prompt_pos=2579",
                           "prompt_text=Go", "exit_pause_mode=2"});
  const auto run = stage.run("q");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage.shown()["screen"]["mode"], "text");
  // run() empties this cell whatever the variant, so the surviving value shows that it was not
  // entered. pause_mode likewise ends at 0 instead of taking the 2 of exit_pause_mode.
  EXPECT_EQ(stage.cell("module_arg[5]"), "RESP1");
  EXPECT_EQ(stage.cell("pause_mode"), "0");
  EXPECT_EQ(stage.cell("prompt_pos"), "2579");
  EXPECT_TRUE(event_texts(run.trace, "tune").empty());
}

TEST(PictureResponseScene, AnUnknownVariantShowsNothing) {
  // None of these matches a case in run(). The left picture is named but not written to the
  // folder, so an attempt to load it would end the run with a fault.
  for (const char* variant : {"7", "0", "99999", "-1e9"}) {
    SCOPED_TRACE(variant);
    Stage stage({">Hello"}, {std::string("module_arg[1]=") + variant, "module_arg[2]=missing",
                             "module_arg[5]=RESP1"});
    const auto run = stage.run();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(stage.shown()["screen"]["mode"], "text");
    // The cell is cleared after the switch, so an unknown variant clears it too, and the hand-back
    // is the normal one.
    EXPECT_EQ(stage.cell("module_arg[5]"), "");
    EXPECT_EQ(stage.cell("prompt_pos"), "2539");
  }
}

TEST(PictureResponseScene, AnEmptyNameLoadsAndDrawsNoPicture) {
  // Only the right picture exists: a load of the left one would fault.
  Stage stage(quiet_text, {"module_arg[2]=", "module_arg[3]=right"});
  stage.picture("right", picture_file(4, 2, 3));
  const auto run = stage.run();
  ASSERT_EQ(run.status, 0) << run.err;
  // Variant 1 puts the corners at (10, 80) and (230, 80): the empty name leaves the first blank
  // and does not disturb the second.
  EXPECT_EQ(stage.pixel(10, 80), 0);
  EXPECT_EQ(stage.pixel(230, 80), 3);
}

TEST(PictureResponseScene, APicturePartlyOffTheScreenIsClipped) {
  Stage stage(quiet_text, {"module_arg[3]=right"});
  // From x 230 a width of 100 reaches x 329, ten pixels past the edge. Those ten must be dropped,
  // not carried over to the start of the next row.
  stage.picture("right", picture_file(100, 2, 3));
  const auto run = stage.run();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(stage.pixel(319, 80), 3);
  EXPECT_EQ(stage.pixel(0, 81), 0);
}

TEST(PictureResponseScene, PicturesLargerThanTheirBuffersFault) {
  // 7,402 and 4,002 bytes fit, a header not counted; one byte more does not.
  const auto of_size = [](std::size_t bytes, bool header) {
    std::string file = picture_file(4, 1, 1, header);
    file.resize(file.size() + bytes - 5, '\0');
    return file;
  };
  // `side` is the index of the module_arg cell that names the picture: 2 for the left one, 3 for
  // the right one with its smaller buffer. The 7402 case carries a header to show that a full
  // buffer still fits with one.
  const struct {
    std::string side;
    std::size_t bytes;
    bool header;
    bool fits;
  } cases[] = {
      {"2", 7402, true, true},
      {"2", 7403, false, false},
      {"3", 4002, false, true},
      {"3", 4003, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("module_arg " + c.side + ", " + std::to_string(c.bytes) + " bytes");
    Stage stage(quiet_text, {"module_arg[" + c.side + "]=big"});
    stage.picture("big", of_size(c.bytes, c.header));
    const auto run = stage.run();
    if (c.fits) {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 4);
      // The message gives the size without the header, so 4003 is expected even though that file
      // is longer on disk.
      EXPECT_NE(run.err.find(std::to_string(c.bytes)), std::string::npos) << run.err;
      EXPECT_EQ(stage.shown()["program"]["state"], "fault");
    }
  }
}

}  // namespace
}  // namespace picture_response::testing
