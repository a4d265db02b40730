// A course's sources checked before a build: the lesson source stands in for
// the lesson file and a PNG for its picture file, with every check of the
// built files; a course to take still needs the built files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "course/lesson_source.h"
#include "course/picture_png.h"
#include "course/script.h"
#include "testsupport/course.h"

namespace controller {
namespace {

using testsupport::Scratch;

const char* const source = R"([faces]
 Which face is the customer's?
[faces_end]
>
[page]
*A page with a tick.
)";

const char* const script = R"(title = "From the sources"
lesson = "lesson.txt"
lesson_source = "lesson.src"
printer = "file"

[[step]]
run = "face-selection"
first = "faces"
last = "faces_end"

[[step]]
run = "picture-text-page"
variant = 2
args = { 2 = 3, 3 = 3 }
first = "page"
last = "page"
)";

std::string png(int width, int height) {
  authoring::ColourPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<std::size_t>(width * height), 3);
  return authoring::png_from_picture(picture, authoring::screen_palette(1, 0));
}

// A course folder as it stands in the sources: lesson.src, the pictures as
// PNGs (NAME.png for NAME.scr, VEKO.SCR.png for VEKO.SCR), no built file.
void write_sources(const Scratch& scratch) {
  scratch.write("lesson.src", source);
  std::filesystem::create_directories(scratch.path("pictures"));
  for (const char* face : {"man1", "man2", "man3", "fem1", "fem2", "fem3"})
    scratch.write(std::string("pictures/") + face + ".png", png(16, 16));
  scratch.write("pictures/VEKO.SCR.png", png(8, 8));
  scratch.write("course.toml", script);
}

std::vector<std::string> texts(const CheckedScript& checked) {
  std::vector<std::string> all;
  for (const Problem& problem : checked.problems) all.push_back(problem.text());
  return all;
}

TEST(BuiltFiles, TheSourcesStandInForTheBuiltFilesOnlyWhenAsked) {
  Scratch scratch;
  write_sources(scratch);

  const CheckedScript checked = load_script(scratch.dir(), BuiltFiles::from_sources);
  ASSERT_TRUE(checked.problems.empty()) << checked.problems.front().text();
  const std::string built = authoring::parse_lesson_source(source, "lesson.src").lesson_file();
  std::string records;
  for (const std::string& record : checked.lesson.records) records += record;
  EXPECT_EQ(records, built);
  EXPECT_EQ(checked.lesson.labels.at("page"), 3u);
  EXPECT_EQ(checked.lesson.source_lines.at(2), 6u);

  // A course to take: the built files must be there.
  const std::vector<std::string> refused = texts(load_script(scratch.dir()));
  ASSERT_FALSE(refused.empty());
  EXPECT_NE(refused.front().find("lesson.txt is not there; build it with: course lesson build"),
            std::string::npos)
      << refused.front();
  const std::string convert = "no picture file " + scratch.path("pictures/VEKO.SCR").string() +
                              "; convert it with: course picture convert " +
                              scratch.path("pictures/VEKO.SCR.png").string() + " " +
                              scratch.path("pictures/VEKO.SCR").string();
  EXPECT_TRUE(std::any_of(refused.begin(), refused.end(), [&](const std::string& problem) {
    return problem.ends_with(convert);
  })) << convert;
}

TEST(BuiltFiles, ASourceIsCheckedAsTheFileABuildMakesOfIt) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::string expected;  // in the one problem reported
  };
  const std::vector<Case> cases = {
      // 64x64 pixels: 16 bytes a row, 1,028 bytes with the size words.
      {"a face too large for its buffer", "pictures/fem2.png", png(64, 64),
       "pictures/fem2.png becomes a picture file of 1028 bytes, more than the 1002 bytes of "
       "face-selection's buffer"},
      {"a PNG that does not decode", "pictures/man1.png", "not a PNG at all",
       "pictures/man1.png: "},
      {"a lesson source line too long", "lesson.src",
       std::string("[faces]\n") + std::string(41, 'x') + "\n[faces_end]\n>\n[page]\n*Tick.\n",
       "lesson.src:2:41: the line is longer than 40 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    write_sources(scratch);
    scratch.write(c.file, c.bytes);
    const std::vector<std::string> problems =
        texts(load_script(scratch.dir(), BuiltFiles::from_sources));
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems.front());
    EXPECT_NE(problems.front().find(c.expected), std::string::npos) << problems.front();
  }
}

TEST(BuiltFiles, ABuiltFileIsCheckedEvenWhereItsSourceStandsBesideIt) {
  Scratch scratch;
  write_sources(scratch);
  // A stale built face, too large, beside a sound PNG: the built file is
  // what the course would load.
  scratch.write("pictures/man3.scr", std::string(2000, '\0'));
  const std::vector<std::string> problems =
      texts(load_script(scratch.dir(), BuiltFiles::from_sources));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems.front().find("pictures/man3.scr holds 2000 bytes"), std::string::npos)
      << problems.front();
}

}  // namespace
}  // namespace controller
