// End-to-end runs of picture-text-page: the page by variant, the text with
// its asterisk pictures and colour codes, and the hand-back.
#include <gtest/gtest.h>

#include <cstdio>

#include "testsupport/course.h"
#include "testsupport/pictures.h"

namespace {

using namespace testsupport;

std::string hex(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    char two[3] = {};
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
    text += two;
  }
  return text;
}

// A page in a scratch folder: the small picture (8x2 pixels of colour 1 unless
// told), the lesson, the controller's cells and its graphics screen.
struct Page {
  Scratch scratch;
  Session session;

  Page(const std::vector<std::string>& records, const std::vector<std::string>& extra,
       const std::string& small = picture_file(8, 2, 1))
      : session(scratch, Lesson{records}, with_defaults(extra)) {
    scratch.write("VEKO.SCR", small);
  }

  std::vector<std::string> with_defaults(const std::vector<std::string>& extra) const {
    std::vector<std::string> all = {
        "screen=graphics",   "image_dir=" + scratch.dir().string() + "/",
        "next_program=done", "exit_pause_mode=2",
        "prompt_pos=2201",   "first_record=1",
        "last_record=1",     "module_arg[2]=5",
        "module_arg[3]=3"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  SessionRun run() const { return session.run("picture-text-page", "", {"--stop-at", "done"}); }
};

TEST(PictureTextPage, FirstVariantFramesThePageAndDrawsTheSharedPicture) {
  Page page({"Hello"}, {"module_arg[1]=1", "raw:cell+0x3DE=" + hex(picture_file(4, 3, 2))});
  const SessionRun run = page.run();
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = page.session.show();
  // The fixed background 19 keeps its colour, 3; the palette is the mode's.
  EXPECT_EQ(shown["screen"]["colours"]["background"], 3);
  EXPECT_EQ(shown["screen"]["colours"]["palette"], 1);
  EXPECT_TRUE(all_pixels(shown, 10, 10, 319, 10, '3'));
  EXPECT_TRUE(all_pixels(shown, 12, 12, 319, 12, '3'));
  EXPECT_TRUE(all_pixels(shown, 10, 10, 10, 199, '3'));
  EXPECT_TRUE(all_pixels(shown, 12, 12, 12, 199, '3'));
  EXPECT_TRUE(all_pixels(shown, 11, 11, 11, 199, '0'));
  EXPECT_TRUE(all_pixels(shown, 4, 4, 7, 6, '2'));
  EXPECT_EQ(pixel(shown, 8, 4), '0');
  EXPECT_EQ(pixel(shown, 4, 7), '0');
  EXPECT_EQ(ascii_cells(shown, 5, 3, 6), "Hello ");
  EXPECT_EQ(page.session.get("pause_mode"), "2");
  EXPECT_EQ(page.session.get("prompt_pos"), "2539");
}

TEST(PictureTextPage, BackgroundAndRulesByVariant) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    int background;
    int top;  // the top rule; -1: no page prepared
  };
  const Case cases[] = {
      {"variant 2", {"module_arg[1]=2"}, 3, 0},
      {"variant 4, colour_override_b",
       {"module_arg[1]=4", "colour_override_b=1", "colour_table[15]=5"},
       5,
       0},
      {"variant 1, colour_override_a",
       {"module_arg[1]=1", "colour_override_a=0.6", "colour_table[15]=20"},
       4,
       10},
      {"an override that rounds to 0",
       {"module_arg[1]=2", "colour_override_a=0.4", "colour_table[15]=5"},
       3,
       0},
      {"variant 3", {"module_arg[1]=3"}, 0, -1},
      {"no variant", {}, 0, -1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> cells = c.cells;
    cells.push_back("screen@1,1=KEEP");
    Page page({"Hello"}, cells);
    const SessionRun run = page.run();
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    const nlohmann::json shown = page.session.show();
    EXPECT_EQ(shown["screen"]["colours"]["background"], c.background) << c.name;
    if (c.top < 0) {
      EXPECT_EQ(ascii_cells(shown, 1, 1, 4), "KEEP") << c.name;
      EXPECT_EQ(pixel(shown, 10, 100), '0') << c.name;
    } else {
      EXPECT_EQ(ascii_cells(shown, 1, 1, 4).find("KEEP"), std::string::npos) << c.name;
      EXPECT_TRUE(all_pixels(shown, 10, c.top, 319, c.top, '3')) << c.name;
      EXPECT_TRUE(all_pixels(shown, 12, c.top + 2, 319, c.top + 2, '3')) << c.name;
      EXPECT_TRUE(all_pixels(shown, 10, c.top, 10, 199, '3')) << c.name;
      EXPECT_TRUE(all_pixels(shown, 12, c.top + 2, 12, 199, '3')) << c.name;
    }
    EXPECT_EQ(ascii_cells(shown, 5, 3, 5), "Hello") << c.name;
  }
}

TEST(PictureTextPage, AsterisksAndColourCodes) {
  // Row 5 from column 3; the asterisk of the first record stands in column 8,
  // that of the second in the last printed column, 39.
  Page page({"Ab\xE6"
             "cd*e",
             std::string(36, 'x') + "*Z", "\xE5q"},
            {"module_arg[1]=1", "last_record=3"}, picture_file(24, 3, 1, true));
  const SessionRun run = page.run();
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = page.session.show();
  EXPECT_EQ(text_colours(shown, 5, 3, 2), "33");
  EXPECT_EQ(ascii_cells(shown, 5, 3, 4), "Ab c");
  EXPECT_EQ(text_colours(shown, 5, 6, 1), "2");
  // The picture two pixels left of and one below the asterisk's cell corner,
  // over the blank printed there and the right edge of the "d"; the text
  // printed after it covers the rest.
  EXPECT_EQ(ascii_cells(shown, 5, 7, 3), "##e");
  EXPECT_TRUE(all_pixels(shown, 54, 33, 63, 35, '1'));
  EXPECT_NE(pixel(shown, 53, 33), '1');
  EXPECT_TRUE(all_pixels(shown, 56, 36, 63, 39, '0'));
  // The colour goes on into the next record; the "Z" past column 39 is not
  // printed; a picture running off the right edge is clipped.
  EXPECT_EQ(text_colours(shown, 6, 3, 1), "2");
  EXPECT_TRUE(all_pixels(shown, 302, 41, 319, 43, '1'));
  EXPECT_TRUE(all_pixels(shown, 312, 40, 319, 40, '0'));
  EXPECT_EQ(ascii_cells(shown, 7, 3, 2), " q");
  EXPECT_EQ(text_colours(shown, 7, 4, 1), "1");
  // key_code holds the code of the last character handled.
  EXPECT_EQ(page.session.get("key_code"), "32");
}

TEST(PictureTextPage, TextAreaIsClearedOverTheControllerScreen) {
  Page page({"abc", "def"},
            {"module_arg[1]=3", "screen@10,1=ZZ", "screen@4,5=UP", "last_record=2"});
  const SessionRun run = page.run();
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = page.session.show();
  // Cleared from (14,31) to the corner: row 4 and column 1 stay.
  EXPECT_EQ(ascii_cells(shown, 4, 5, 2), "UP");
  EXPECT_EQ(ascii_cells(shown, 10, 1, 2), "Z#");
  EXPECT_TRUE(all_pixels(shown, 14, 31, 319, 31, '0'));
  EXPECT_EQ(ascii_cells(shown, 5, 3, 3), "abc");
  EXPECT_EQ(ascii_cells(shown, 6, 3, 3), "def");
  EXPECT_EQ(page.session.get("key_code"), "32");
}

TEST(PictureTextPage, ColumnFortyPrintsNothingButClears) {
  Page page({"abc", "def"},
            {"module_arg[1]=3", "module_arg[3]=40", "last_record=2", "screen@5,39=AB"});
  const SessionRun run = page.run();
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = page.session.show();
  EXPECT_TRUE(events(run.trace, "print").empty());
  // "B" wholly inside the cleared area, "A" cut by it.
  EXPECT_EQ(ascii_cells(shown, 5, 39, 2), "# ");
  EXPECT_TRUE(all_pixels(shown, 310, 31, 319, 39, '0'));
}

TEST(PictureTextPage, NoPromptLeavesThePauseCells) {
  Page page({"abc"}, {"module_arg[1]=2", "module_arg[4]=NOPROMPT", "pause_mode=2", "prompt_text=Go",
                      "prompt_pos=2201"});
  const SessionRun run = page.session.run("picture-text-page", "x", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(page.session.get("pause_mode"), "0");
  EXPECT_EQ(page.session.get("prompt_pos"), "2201");
  EXPECT_EQ(page.session.show()["program"]["state"], "handed over");
}

TEST(PictureTextPage, QuitDrawsNothing) {
  Page page({"abc"}, {"module_arg[1]=1", "pause_mode=3", "prompt_text=Go", "prompt_pos=2201",
                      "screen@1,1=KEEP"});
  const SessionRun run = page.session.run("picture-text-page", "Q", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ascii_cells(page.session.show(), 1, 1, 4), "KEEP");
  EXPECT_EQ(page.session.get("quit_flag"), "-1");
  EXPECT_EQ(page.session.get("prompt_pos"), "2201");
}

TEST(PictureTextPage, PicturesBeyondTheirBuffersAreFaults) {
  struct Case {
    const char* name;
    std::string small;
    std::vector<std::string> cells;
    const char* message;
  };
  const Case cases[] = {
      {"a small picture of 103 bytes", std::string(103, '\0'), {}, "102 bytes"},
      {"a small picture whose size words claim more",
       picture_file(8, 2, 1).substr(0, 7),
       {"module_arg[1]=3"},
       "needs"},
      {"a shared picture that claims more than its area",
       picture_file(8, 2, 1),
       {"module_arg[1]=1", "raw:cell+0x3DE=" + hex(picture_file(40, 100, 0).substr(0, 4))},
       "shared_picture"},
  };
  for (const auto& c : cases) {
    Page page({"a*"}, c.cells, c.small);
    const SessionRun run = page.run();
    EXPECT_EQ(run.status, 4) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
