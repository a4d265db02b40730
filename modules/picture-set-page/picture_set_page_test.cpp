// End-to-end runs of picture-set-page: the frame, the introduction, the four
// pictures and their overlapping captions.
#include <gtest/gtest.h>

#include "testsupport/course.h"
#include "testsupport/pictures.h"

namespace {

using namespace testsupport;

// Captions: two characters the page skips, then the text.
const std::vector<std::string> captions = {
    "--Vague needs: what the customer hopes...",  // cut to 38 by the record
    "--Specific needs here",
    "--Contradictions in what was said",
    "--Negative remarks",
};

// A lesson, its four pictures and a session to run them in. scratch must stay declared before
// session: members are built in that order, and both the session and with_defaults() use the
// folder.
struct Page {
  Scratch scratch;
  Session session;

  // Each picture has a valid file before a test runs, so a test that wants a bad one replaces or
  // removes it afterwards.
  Page(std::vector<std::string> records, const std::vector<std::string>& extra = {})
      : session(scratch, Lesson{with_captions(std::move(records))}, with_defaults(extra)) {
    scratch.write("vagu.scr", picture_file(16, 8, 1));
    scratch.write("spec.scr", picture_file(16, 8, 2));
    scratch.write("cont.scr", picture_file(12, 4, 3));
    // Runs off the bottom of the screen.
    scratch.write("nega.scr", picture_file(40, 60, 2));
  }

  // The captions follow the test's own records directly, so those have to end with the "<" record:
  // the page takes the record after it as the first caption.
  static std::vector<std::string> with_captions(std::vector<std::string> records) {
    records.insert(records.end(), captions.begin(), captions.end());
    return records;
  }

  // `extra` goes last so that its values win over the defaults, as with first_record=2 in the test
  // without an introduction.
  std::vector<std::string> with_defaults(const std::vector<std::string>& extra) const {
    std::vector<std::string> all = {"image_dir=" + scratch.dir().string() + "/",
                                    "next_program=done", "exit_pause_mode=2", "prompt_pos=2201",
                                    "first_record=1"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  // The program to stop at is the one that next_program names, so the session ends at the
  // hand-over and the screen can still be examined.
  SessionRun run(const std::string& keys = "") const {
    return session.run("picture-set-page", keys, {"--stop-at", "done"});
  }
};

TEST(PictureSetPage, FramedPageWithIntroductionPicturesAndCaptions) {
  // These are records 1 to 3; the marker is record 3, so the captions are read from record 4 on.
  Page page({">Introduction, first line", "Second line", "<"});
  const SessionRun run = page.run();
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = page.session.show();
  EXPECT_EQ(shown["screen"]["mode"], "graphics");
  EXPECT_EQ(shown["screen"]["colours"]["background"], 0);
  EXPECT_EQ(shown["screen"]["colours"]["palette"], 1);
  EXPECT_TRUE(all_pixels(shown, 10, 10, 319, 10, '3'));
  EXPECT_TRUE(all_pixels(shown, 12, 12, 319, 12, '3'));
  EXPECT_TRUE(all_pixels(shown, 10, 10, 10, 199, '3'));
  EXPECT_TRUE(all_pixels(shown, 12, 12, 12, 199, '3'));
  // The introduction from column 3, character 1 included, in colour 3.
  EXPECT_EQ(ascii_cells(shown, 3, 3, 26), ">Introduction, first line ");
  EXPECT_EQ(text_colours(shown, 3, 3, 1), "3");
  EXPECT_EQ(ascii_cells(shown, 4, 3, 11), "Second line");
  // The pictures at their corners.
  EXPECT_TRUE(all_pixels(shown, 50, 80, 65, 87, '1'));
  // The picture is 16 pixels wide from x 50, so 65 is its last column and 66 the first one
  // outside.
  EXPECT_EQ(pixel(shown, 66, 80), '0');
  EXPECT_TRUE(all_pixels(shown, 190, 80, 205, 87, '2'));
  EXPECT_TRUE(all_pixels(shown, 60, 150, 71, 153, '3'));
  EXPECT_EQ(pixel(shown, 60, 154), '0');
  // The picture would reach row 209, and the rows from 200 on are dropped. The check starts at 184
  // because caption 4, in text row 23, covers pixel rows 176 to 183.
  EXPECT_TRUE(all_pixels(shown, 180, 184, 219, 199, '2'));  // clipped at the bottom
  // Captions in colour 1; the second of a row covers the right part of the first.
  EXPECT_EQ(ascii_cells(shown, 16, 9, 31), "Vague needs: wSpecific needs h ");
  // Columns 9 and 23 hold the first characters of the two captions. The first keeps 23 - 9 = 14
  // cells, and the second is cut to its 16, which loses the end of "here".
  EXPECT_EQ(text_colours(shown, 16, 9, 1), "1");
  EXPECT_EQ(text_colours(shown, 16, 23, 1), "1");
  // Picture 4 covers the end of caption 3 before its own caption comes.
  EXPECT_EQ(ascii_cells(shown, 23, 5, 34), "Contradictions in ##Negative remar");
  // Picture 4 starts at x 180, inside text column 23 (x 176 to 183), so columns 23 and 24 no
  // longer read as characters; from column 25 its own caption takes over.
  EXPECT_EQ(text_colours(shown, 23, 5, 1), "1");
  // The graphics text colour is 3 again at the end.
  EXPECT_EQ(shown["screen"]["colours"]["graphics_text"], 3);
  // The hand-back moves exit_pause_mode into pause_mode and replaces the prompt_pos of 2201.
  EXPECT_EQ(page.session.get("pause_mode"), "2");
  EXPECT_EQ(page.session.get("prompt_pos"), "2539");
}

TEST(PictureSetPage, MarkerAtFirstRecordMeansNoIntroduction) {
  // Reading starts at record 2, which is the marker itself, so the loop of the introduction prints
  // nothing and record 1 is passed over.
  Page page({"ignored", "<"}, {"first_record=2"});
  const SessionRun run = page.run();
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = page.session.show();
  // The introduction would start in row 3. Only blanks and "#" may appear, the latter for cells
  // that the rules run through.
  for (int row = 1; row <= 10; ++row)
    EXPECT_EQ(ascii_cells(shown, row, 1, 40).find_first_not_of(" #"), std::string::npos) << row;
  // The captions are still found, now from record 3.
  EXPECT_EQ(ascii_cells(shown, 16, 9, 5), "Vague");
}

TEST(PictureSetPage, QuitDrawsNothing) {
  // The prompt at the start is where "q" is typed. pause_mode ends at 0, not at the 2 of
  // exit_pause_mode, and prompt_pos keeps its value, so the normal hand-back did not take place.
  Page page({"<"}, {"pause_mode=3", "prompt_text=Go", "prompt_pos=2201"});
  const SessionRun run = page.run("q");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(page.session.show()["screen"]["mode"], "text");
  EXPECT_EQ(page.session.get("quit_flag"), "-1");
  EXPECT_EQ(page.session.get("pause_mode"), "0");
  EXPECT_EQ(page.session.get("prompt_pos"), "2201");
}

TEST(PictureSetPage, PictureFileProblemsAreFaults) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;  // empty: the file is removed
    const char* message;
  };
  // Each case fails for one reason. The 703 zero bytes claim a picture of no size, so only the
  // length is wrong. The 40x60 picture needs 4 + 10 * 60 = 604 bytes, which is within the limit,
  // but just 100 are in the file.
  const Case cases[] = {
      {"a picture of 703 bytes", "spec.scr", std::string(703, '\0'), "702 bytes"},
      {"a picture whose size words claim more", "cont.scr", picture_file(40, 60, 1).substr(0, 100),
       "needs"},
      {"a missing picture", "nega.scr", "", "nega.scr"},
  };
  for (const auto& c : cases) {
    // A new page for each case brings back the four good files, so the fault can come only from
    // the one changed below.
    Page page({"<"});
    if (c.bytes.empty()) {
      std::filesystem::remove(page.scratch.path(c.file));
    } else {
      page.scratch.write(c.file, c.bytes);
    }
    const SessionRun run = page.run();
    // Status 4 is how a fault ends the run; the text is checked as well, to tell one fault from
    // another.
    EXPECT_EQ(run.status, 4) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
  }
}

}  // namespace
