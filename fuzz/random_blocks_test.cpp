// Random blocks: every lesson program of the build is started through
// `course run` on blocks of random cell contents (each cell of its own kind,
// any value: numbers small and huge, texts short and long with any byte),
// a random lesson text and a random, bounded key script. The programs that
// check their inputs before anything else get shaped blocks instead
// (block_shapes.h): a lesson text of their own records, fields that fit, a
// small compiled course, now and then spoilt, and the keys they read; the
// controller's blocks start from one of a few random courses, each taken a
// few keys far, with the cells around its place random. A run must end with
// a hand-back (exit 0, or 5 where it hands over to a program of another name),
// keys that ran out at a wait (3) or a fault that says what is wrong (4,
// "PROGRAM: message", never an internal error); a crash or a hang (the run is
// killed after a time limit) fails, and the session must load after every run.
// In the sanitizer build the same runs catch every write outside an array.
//
// COURSE_RANDOM_BLOCKS sets the blocks a program (default 100) and
// COURSE_RANDOM_SEED the first seed (default 1); block n of a program uses
// seed + n, so a failure names the seed that repeats it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/block.h"
#include "fuzz/block_shapes.h"
#include "fuzz/dice.h"
#include "platform/screen.h"
#include "platform/session.h"
#include "testsupport/course.h"

namespace {

using random_blocks::Dice;
using testsupport::Scratch;

std::vector<std::string> programs() {
  std::vector<std::string> names;
  std::stringstream list(COURSE_PROGRAM_NAMES);
  for (std::string name; std::getline(list, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

long setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// A lesson text of 1 to 60 records: mostly the shapes the programs read
// (separators, answer lines, answer keys, short words), the rest any bytes;
// half of them laid out as a puzzle: grid rows, one separator, clue lines.
std::string random_lesson(Dice& dice, int records) {
  static const std::vector<std::string> shapes = {
      ">", "*COW", " COW", " X X", "1-2,2-3,3-1", "Title", " alpha", "", "&3 and &6", "\xE5Head"};
  static const std::vector<std::string> grid = {" COW", " A", " TEN", " X X", "  XXX", "", " X"};
  static const std::vector<std::string> clues = {"Clue", "*COW", "*CAT", "*TEN", "more", " "};
  std::vector<std::string> lines;
  if (dice.one_in(2)) {
    const int rows = dice.between(1, 12);
    for (int r = 0; r < rows; ++r) lines.push_back(dice.pick(grid));
    lines.push_back(">");
    while (static_cast<int>(lines.size()) < records) lines.push_back(dice.pick(clues));
  }
  while (static_cast<int>(lines.size()) < records)
    lines.push_back(dice.one_in(2) ? dice.pick(shapes) : dice.text());
  return testsupport::lesson_file(lines);
}

// Up to 40 keys of the PC's keyboard.
std::string random_keys(Dice& dice) {
  static const std::vector<std::string> keys = {
      "a",       "Y",     "N",    "1",     "2",      "3",       "9",    "0",      " ",
      "<Enter>", "<Esc>", "<BS>", "<Tab>", "<Left>", "<Right>", "<Up>", "<Down>", "<Home>",
      "<End>",   "<Del>", "<F1>", "<F2>",  "<F10>",  "<Space>", "x",    "<PgUp>", "<PgDn>"};
  std::string out;
  const int count = dice.between(0, 40);
  for (int i = 0; i < count; ++i) out += dice.pick(keys);
  return out;
}

// Random cells, screen and settings in `session`; returns the keys to type.
std::string randomise_session(Dice& dice, const std::string& program, const Scratch& scratch,
                              platform::Session& session) {
  frame::Block& block = session.block;
  for (const frame::CellInfo& cell : frame::cell_table()) {
    for (int i = 0; i < cell.count; ++i) {
      const std::size_t at = cell.at + 4 * static_cast<std::size_t>(i);
      switch (cell.kind) {
        case frame::CellKind::number:
          block.set(frame::NumCell{at}, dice.number());
          break;
        case frame::CellKind::string:
          block.set(frame::StrCell{at}, dice.text());
          break;
        case frame::CellKind::bytes:
          for (std::uint8_t& b : block.bytes(frame::ByteArea{cell.at, cell.size})) b = dice.byte();
          break;
      }
    }
  }
  // Enough sense in a few cells that most runs get past their first checks.
  const int records = dice.between(1, 60);
  block.set(frame::cells::module_arg[1], std::to_string(dice.between(0, 9)));
  for (int i = 2; i < frame::cells::module_arg.count; ++i)
    if (dice.one_in(2)) block.set(frame::cells::module_arg[i], std::to_string(dice.between(0, 30)));
  const int first = dice.one_in(2) ? 1 : dice.between(0, records);
  block.set(frame::cells::first_record, first);
  block.set(frame::cells::last_record, dice.one_in(8) ? dice.between(0, records + 1) : records);
  block.set(frame::cells::line_count, dice.between(0, 60));
  block.set(frame::cells::next_program, dice.one_in(8) ? "another" : "");
  block.set(frame::cells::image_dir, dice.one_in(2) ? "" : scratch.dir().string() + "/");
  if (dice.one_in(2)) block.set(frame::cells::pause_mode, 0);
  if (!dice.one_in(4)) block.set(frame::cells::text_colour_loc, 78);
  if (!dice.one_in(4))
    block.set(frame::cells::prompt_pos,
              dice.pick(std::vector<std::string>{"0", "2579", "2539", "1201"}));
  int columns = 80;
  switch (dice.between(0, 2)) {
    case 0:
      platform::select_text_screen(session.machine, 80);
      break;
    case 1:
      platform::select_text_screen(session.machine, columns = 40);
      break;
    default:
      platform::select_graphics_screen(session.machine);
      columns = 40;
      break;
  }
  const std::optional<random_blocks::Shape> shape =
      random_blocks::shape_block(program, dice, block, columns);
  session.lesson = scratch
                       .write("lesson", shape && !shape->records.empty()
                                            ? testsupport::lesson_file(shape->records)
                                            : random_lesson(dice, records))
                       .string();
  session.programs = testsupport::bin_dir().string();
  session.printer = dice.one_in(4)
                        ? "fail:" + dice.pick(std::vector<std::string>{"24", "25", "27", "68"})
                        : "file:" + scratch.path("printer").string();
  session.speed = 0;
  return shape ? shape->keys : random_keys(dice);
}

// The keys the controller reads on its pages and questions.
const std::vector<std::string> controller_keys = {" ", "<Space>", "Q",       "q",    "a",     "P",
                                                  "S", "x",       "<Enter>", "<BS>", "<Esc>", "1"};

// A few small courses, each checked and compiled by `course run COURSE_DIR`
// and taken a few random keys far, so that their sessions hold a compiled
// course and a place in it. Scripts the checks refuse are made again; a run
// that ends in any other way than the blocks' runs may is a problem. The
// courses come from one fixed seed, so that a block's seed repeats it.
class Courses {
 public:
  Courses(const Scratch& scratch, int count) {
    Dice dice(1);
    for (int k = 0; static_cast<int>(sessions_.size()) < count && k < 20 * count; ++k) {
      const std::filesystem::path dir = scratch.path("course-" + std::to_string(k));
      std::filesystem::create_directories(dir);
      // Records of letters and blanks, the second a separator.
      std::vector<std::string> records;
      const int lines = dice.between(3, 12);
      for (int r = 0; r < lines; ++r)
        records.push_back(r == 1 ? ">" : random_blocks::shaped_keys(dice, {"A", "B", " "}, 20));
      scratch.write("course-" + std::to_string(k) + "/lesson.txt",
                    testsupport::lesson_file(records));
      scratch.write("course-" + std::to_string(k) + "/course.toml",
                    random_blocks::random_course_script(dice, lines));
      const std::filesystem::path session =
          scratch.path("course-" + std::to_string(k) + ".session");
      const testsupport::CourseRun run = testsupport::course(
          {"run", dir.string(), "--session", session.string(), "--keys",
           random_blocks::shaped_keys(dice, controller_keys, 6), "--max-starts", "3"});
      if (run.status == 0 || run.status == 3 || run.status == 5)
        sessions_.push_back(platform::load_session(session));
      else if (run.status != 1)
        problems_ += dir.string() + ": exit " + std::to_string(run.status) + "\n" + run.err;
    }
  }
  const std::vector<platform::Session>& sessions() const { return sessions_; }
  const std::string& problems() const { return problems_; }

 private:
  std::vector<platform::Session> sessions_;
  std::string problems_;
};

// A block for the controller: one of the courses at its place, the rest of
// the cells random, and now and then the place itself spoilt.
std::string randomise_course_session(Dice& dice, const Courses& courses, const Scratch& scratch,
                                     platform::Session& session) {
  const platform::Session& taken = dice.pick(courses.sessions());
  static_cast<void>(randomise_session(dice, "course-controller", scratch, session));
  session.block.set(frame::cells::next_program, "");
  std::span<std::uint8_t> place = session.block.bytes(frame::ByteArea{frame::cell_offset(0), 0x40});
  const std::span<const std::uint8_t> kept =
      taken.block.bytes(frame::ByteArea{frame::cell_offset(0), 0x40});
  std::copy(kept.begin(), kept.end(), place.begin());
  if (dice.one_in(4)) place[static_cast<std::size_t>(dice.between(0, 0x3F))] = dice.byte();
  session.course = taken.course;
  session.lesson = taken.lesson;
  session.last_program = dice.one_in(2) ? taken.last_program : "";
  session.state = taken.state;
  return random_blocks::shaped_keys(dice, controller_keys, 40);
}

class RandomBlocks : public testing::TestWithParam<std::string> {};

TEST_P(RandomBlocks, EndWithAHandBackOrAClearFault) {
  const std::string program = GetParam();
  const long count = setting("COURSE_RANDOM_BLOCKS", 100);
  const long first_seed = setting("COURSE_RANDOM_SEED", 1);
  const auto limit = std::chrono::seconds(setting("COURSE_RANDOM_BLOCK_SECONDS", 30));
  Scratch scratch;
  const std::filesystem::path file = scratch.path("session");
  std::optional<Courses> courses;
  if (program == "course-controller") {
    courses.emplace(scratch, 8);
    ASSERT_EQ(courses->problems(), "");
    ASSERT_FALSE(courses->sessions().empty()) << "no random course passed its checks";
  }
  std::array<int, 6> outcomes{};  // runs ending with exit 0, 1, ..., 5
  for (long n = 0; n < count; ++n) {
    const long seed = first_seed + n;
    Dice dice(static_cast<std::uint64_t>(seed) * 1000003u + std::hash<std::string>{}(program));
    platform::Session session = platform::new_session();
    const std::string keys = courses ? randomise_course_session(dice, *courses, scratch, session)
                                     : randomise_session(dice, program, scratch, session);
    platform::save_session(file, session);
    const testsupport::CourseRun run = testsupport::course(
        {"run", file.string(), program, "--keys", keys, "--max-starts", "1"}, limit);
    const std::string repeat = program + " seed " + std::to_string(seed) + " keys " + keys;
    const bool ended = run.status == 0 || run.status == 3 || run.status == 5;
    const bool clear_fault = run.status == 4 && run.err.starts_with(program + ": ") &&
                             run.err.find("internal error") == std::string::npos;
    ASSERT_TRUE(ended || clear_fault) << repeat << "\nexit " << run.status << "\n" << run.err;
    if (run.status >= 0 && run.status < 6) ++outcomes[static_cast<std::size_t>(run.status)];
    try {
      static_cast<void>(platform::load_session(file));
    } catch (const platform::SessionError& problem) {
      FAIL() << repeat << ": the session does not load after the run: " << problem.what();
    }
  }
  RecordProperty("blocks", static_cast<int>(count));
  std::cout << program << ": " << count << " blocks: " << outcomes[0] << " ended or handed back, "
            << outcomes[5] << " handed over, " << outcomes[3] << " out of keys, " << outcomes[4]
            << " clear faults\n";
}

INSTANTIATE_TEST_SUITE_P(Programs, RandomBlocks, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name;
                           for (const char c : param.param) name += c == '-' ? '_' : c;
                           return name;
                         });

}  // namespace
