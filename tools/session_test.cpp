// End-to-end tests of `course session ...` through the built binary.
#include "platform/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/live.h"
#include "platform/session_lock.h"
#include "testsupport/course.h"

namespace {

using namespace testsupport;

// Checks what a session file holds after commands have written it, and what those commands print
// and return. A Scratch gives a test its own folder, a Session is a session file there with the
// listed assignments applied, and course() runs one command line and hands back its status, out
// and err. Tests then read the result through `get`, through the JSON of show() or as the plain
// bytes of the file. Status 2 is expected for a wrong name or assignment, 1 for a file or path
// that cannot be used. The last test also calls the platform library in this process, to hold a
// lock and a live area that the spawned command has to find.
TEST(SessionNew, StartsWithTheDefaultsAndReplacesAnOldFile) {
  Scratch scratch;
  scratch.write("lesson.txt", lesson_file({"Hello", ">"}));
  const std::string file = scratch.path("s").string();
  ASSERT_EQ(course({"session", "new", file}).status, 0);
  // These values differ from the defaults, so the checks after --force can tell a fresh session
  // from the old one: 3 must become 0, "his" must become empty and graphics must become text.
  ASSERT_EQ(
      course({"session", "set", file, "pause_mode=3", "subst[6]=his", "screen=graphics"}).status,
      0);
  // A second `new` starts over, when asked to: without --force the session stays.
  const CourseRun refused = course({"session", "new", file});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("exists; give --force"), std::string::npos) << refused.err;
  EXPECT_EQ(course({"session", "get", file, "pause_mode"}).out, "3\n");
  ASSERT_EQ(
      course({"session", "new", file, "--force", "--lesson", scratch.path("lesson.txt").string()})
          .status,
      0);

  const nlohmann::json shown = show(file);
  const auto& cells = shown["cells"];
  EXPECT_EQ(cells["true_cell"], -1);
  EXPECT_EQ(cells["false_cell"], 0);
  EXPECT_EQ(cells["text_colour_loc"], 78);
  EXPECT_EQ(cells["pause_mode"], 0);
  EXPECT_EQ(cells["subst"][6], "");
  // Byte areas print as two hex digits a byte, so 2004 zeros are 1002 zero bytes.
  EXPECT_EQ(cells["shared_picture"], std::string(2004, '0'));
  const auto& screen = shown["screen"];
  EXPECT_EQ(screen["mode"], "text");
  EXPECT_EQ(screen["width"], 80);
  EXPECT_EQ(screen["colours"]["foreground"], 7);
  EXPECT_EQ(screen["colours"]["background"], 0);
  for (const auto& row : screen["rows"]) EXPECT_EQ(row, std::string(80, ' '));
  // An attribute row has two hex digits a cell, so 80 plain cells of colour 7 on 0 make 160
  // characters.
  std::string plain_attrs;
  for (int i = 0; i < 80; ++i) plain_attrs += "07";
  for (const auto& row : screen["attrs"]) EXPECT_EQ(row, plain_attrs);
  EXPECT_EQ(shown["keyboard"]["buffered"], "");
  EXPECT_EQ(shown["keyboard"]["script_left"], "");

  // The lesson is the one given with --lesson. The other three are defaults: a printer file named
  // after the session with ".prn" added, the folder of the programs in normal form, and speed 1.
  const CourseRun settings =
      course({"session", "get", file, "lesson", "printer", "programs", "speed"});
  EXPECT_EQ(settings.out, scratch.path("lesson.txt").string() + "\nfile:" + file + ".prn\n" +
                              bin_dir().lexically_normal().string() + "\n1\n");
}

TEST(SessionNew, RefusesAMissingLessonFile) {
  Scratch scratch;
  // The lesson is checked before anything stays on disk: a refused `new` must leave neither the
  // session nor its lock file, or a later `new` at the same path would meet leftovers.
  const CourseRun made = course({"session", "new", scratch.path("s").string(), "--lesson",
                                 scratch.path("none.txt").string()});
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("none.txt"), std::string::npos) << made.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.path("s")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("s.lock")));  // nothing left beside it
}

// Each assignment, then `get` of a name: what it prints.
struct RoundTrip {
  std::string assignment;
  // May differ from the name in the assignment, so that a value written through one name is read
  // through another, such as raw bytes in and a number cell out.
  std::string name;
  // Raw names give lower-case hex in storage order. For pause_mode=7 that is 00 00 60 83: 7 is
  // 0.875 times 2 to the 3rd, the exponent byte is 128 + 3 = 0x83, and the mantissa .111 loses its
  // leading one bit, which leaves 0x60.
  std::string expected;
};

// The rows run in order on one session, so a row sees what earlier rows left. subst[1] starts as
// "keep" so that the row emptying it has something to clear.
TEST(SessionSetGet, EveryKindOfValueRoundTrips) {
  Scratch scratch;
  const Session session(scratch, {"subst[1]=keep"});
  const std::string dir = scratch.dir().string();
  // An assignment splits at its first "=", so "scenario_1=a=b" stores "a=b", and blanks in a text
  // are kept. Offsets may be hex or decimal: 0x30 is 48 and 0xC48 is 3144. A relative lesson path
  // becomes absolute from the working folder the command shares with this test, and ".." is folded
  // out of printer paths.
  const std::vector<RoundTrip> table{
      {"pause_mode=1", "pause_mode", "1"},
      {"pause_mode=-2.5", "pause_mode", "-2.5"},
      {"visit_count=0.1", "visit_count", "0.1"},
      {"visit_count=+1e3", "visit_count", "1000"},
      {"status_table[63]=2", "status_table[63]", "2"},
      {"line_count=3", "line_count", "3"},
      {"module_arg[1]=1", "module_arg[1]", "1"},
      {"prompt_text= Press SPACE ", "prompt_text", " Press SPACE "},
      {"scenario_1=a=b", "scenario_1", "a=b"},
      {"scenario_2=é☺ü░", "scenario_2", "é☺ü░"},
      {"subst[30]=her", "subst[30]", "her"},
      {"subst[1]=", "subst[1]", ""},
      // Raw bytes land at their offsets: MBF 1 is 00 00 00 81, 2 is 00 00 00 82.
      {"raw:cell+0x13A=00000081", "pause_mode", "1"},
      {"raw:lower+4=00000082", "line_count", "2"},
      {"raw:lower+0x30=ABcd", "raw:lower+48:3", "abcd00"},
      {"raw:cell+3144=01020304", "raw:cell+0xC48:4", "01020304"},
      {"face_slot_2=ff01", "raw:lower+0x802:3", "ff0100"},
      {"pause_mode=7", "raw:cell+0x13A:4",
       "000060"
       "83"},
      {"lesson=other.txt", "lesson", (std::filesystem::current_path() / "other.txt").string()},
      {"lesson=", "lesson", ""},
      {"printer=fail:27@10", "printer", "fail:27@10"},
      {"printer=lp:office-2", "printer", "lp:office-2"},
      {"printer=lp:office-2,raw", "printer", "lp:office-2,raw"},
      {"printer=lp,raw", "printer", "lp,raw"},
      {"printer=pdf:" + dir + "/../report.pdf", "printer",
       "pdf:" + scratch.dir().parent_path().string() + "/report.pdf"},
      {"printer=file:" + dir + "/../out.prn", "printer",
       "file:" + scratch.dir().parent_path().string() + "/out.prn"},
      {"programs=" + dir + "/bin", "programs", dir + "/bin"},
      {"speed=0.5", "speed", "0.5"},
  };
  for (const RoundTrip& row : table) {
    SCOPED_TRACE(row.assignment);
    const CourseRun set = course({"session", "set", session.file().string(), row.assignment});
    // Without a successful `set` the `get` below would only show an older value, so the test stops
    // here.
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(session.get(row.name), row.expected);
  }
  // A byte area prints whole.
  EXPECT_EQ(session.get("face_slot_2").size(), 4004u);
  // Several names print a line each, in order.
  EXPECT_EQ(
      course({"session", "get", session.file().string(), "true_cell", "subst[30]", "speed"}).out,
      "-1\nher\n0.5\n");
}

TEST(SessionSet, TheScreenAssignmentsDrawAsAControllerWould) {
  Scratch scratch;
  // Row and column count from 1. "Page" at column 37 of a 40-column row fills columns 37 to 40, so
  // it just fits.
  const Session session(scratch, {"screen=text40", "screen@25,37=Page", "screen@1,1=é"});
  nlohmann::json shown = session.show();
  EXPECT_EQ(shown["screen"]["width"], 40);
  EXPECT_EQ(screen_row(shown, 25), std::string(36, ' ') + "Page");
  EXPECT_EQ(screen_row(shown, 1).substr(0, 2), "é");
  // Row 25 is index 24. Column 37 is cell 36, whose two hex digits start at 72, and four letters
  // take 8 digits.
  EXPECT_EQ(shown["screen"]["attrs"][24].get<std::string>().substr(72, 8), "07070707");

  session.set({"screen=graphics", "screen@2,3=Hi"});
  shown = session.show();
  const auto& screen = shown["screen"];
  EXPECT_EQ(screen["mode"], "graphics");
  EXPECT_EQ(screen["width"], 40);
  EXPECT_EQ(screen["colours"]["palette"], 1);
  EXPECT_EQ(screen["colours"]["graphics_text"], 3);
  EXPECT_EQ(screen_text(shown), "\n  Hi");
  // One colour digit a cell: the two letters at columns 3 and 4 have colour 3, and the 36 cells
  // after them stay 0.
  EXPECT_EQ(screen["text_fg"][1], "0033" + std::string(36, '0'));
  // The letters are drawn in colour 3 into the framebuffer.
  const std::string pixel_row = screen["pixels"][8 + 3];
  // Column 3 starts at pixel 16 and the two letters are 16 pixels wide. Which pixels are lit
  // depends on the font, so it is enough that one has colour 3; the 16 pixels to the left must
  // stay blank.
  EXPECT_NE(pixel_row.substr(16, 16).find('3'), std::string::npos) << pixel_row;
  EXPECT_EQ(pixel_row.substr(0, 16), std::string(16, '0'));
}

TEST(SessionSet, AWrongAssignmentChangesNothing) {
  Scratch scratch;
  const Session session(scratch, {"subst[1]=x", "pause_mode=4"});
  // The whole file is compared, not single cells, so a partial write would show even in a place no
  // name reaches.
  const std::string before = read_file(session.file());
  // Several entries sit just past a limit. The four bytes at raw:cell+3144 are accepted in the
  // round-trip test, so 3148 is the first offset outside. shared_picture holds 1002 bytes, and
  // 2006 hex digits are 1003. Text of 80 columns ends at column 80 and row 25.
  const std::vector<std::string> bad{
      "nosuch=1",
      "pause_mode",
      "=1",
      "pause_mode=abc",
      "pause_mode=",
      "pause_mode=1x",
      "pause_mode= 1",
      "pause_mode=inf",
      "pause_mode=1e40",  // too large for a number cell
      "scenario_1=中",    // no code page 437 code
      "subst=his",        // an array without an element
      "subst[31]=x",
      "subst[x]=x",
      "raw:cell+3148=00",
      "raw:lower+14003=0000",
      "raw:cell+0x13A=0g",
      "raw:cell+0x13A=000",
      "raw:upper+0=00",
      "raw:cell+0x7D0=ffffffff",  // subst[1]'s descriptor, pointing at no text
      "shared_picture=" + std::string(2006, 'a'),
      "printer=fail:99",
      "printer=lp:-oraw",
      "printer=lp:a b",
      "printer=lp:,raw",
      "printer=lp,rawx",
      "printer=lpx",
      "printer=pdf:",
      "printer=nowhere",
      "speed=-1",
      "screen=text60",
      "screen@26,1=x",
      "screen@1,81=x",
      "screen@0,1=x",
      "screen@1=x",
  };
  for (const std::string& assignment : bad) {
    SCOPED_TRACE(assignment);
    // A good assignment first: all or nothing.
    const CourseRun set =
        course({"session", "set", session.file().string(), "pause_mode=9", assignment});
    EXPECT_EQ(set.status, 2);
    // The message has to quote the assignment at fault, not the good one before it. Twelve
    // characters are enough to tell, and keep the very long shared_picture value out of the check.
    EXPECT_NE(set.err.find(assignment.substr(0, 12)), std::string::npos) << set.err;
    EXPECT_EQ(read_file(session.file()), before);
  }
  EXPECT_EQ(session.get("subst[1]"), "x");
  EXPECT_EQ(session.get("pause_mode"), "4");
}

TEST(SessionGet, AnUnknownNamePrintsNothing) {
  Scratch scratch;
  const Session session(scratch);
  // Bare arrays, an index past the end, raw ranges without a length and ranges that overrun are
  // refused like unknown names: raw:cell+3140:9 would end at 3149, one byte past the area.
  for (const std::string name :
       {"nosuch", "subst", "subst[31]", "raw:cell+3140:9", "raw:cell+0", "screen"}) {
    SCOPED_TRACE(name);
    // true_cell is valid and comes first, so an empty output proves that names are resolved before
    // a value is printed.
    const CourseRun got = course({"session", "get", session.file().string(), "true_cell", name});
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
  }
}

TEST(SessionFile, ABadFileIsRefusedAndLeftAsItIs) {
  Scratch scratch;
  const Session good(scratch);
  const std::string bytes = read_file(good.file());
  std::string damaged = bytes;
  // A byte of the block image of the one save in the file.
  const std::size_t inside = bytes.find("BLCK") + 100;
  // Exclusive-or with a nonzero value changes the byte whatever it was, while the length of the
  // file stays the same. Only a check of the content can notice this damage, unlike the truncated
  // case.
  damaged[inside] = static_cast<char>(damaged[inside] ^ 0x5A);
  const std::vector<std::pair<std::string, std::string>> files{
      {"truncated", bytes.substr(0, bytes.size() / 3)},
      {"damaged", damaged},
      {"foreign", "just some text\n"},
      {"empty", ""},
  };
  for (const auto& [name, content] : files) {
    const std::string file = scratch.write(name, content).string();
    const std::vector<std::vector<std::string>> commands{
        {"session", "get", file, "true_cell"},
        {"session", "set", file, "pause_mode=1"},
        {"session", "show", file, "--json"},
        {"session", "screenshot", file, scratch.path(name + ".png").string()},
        {"run", file, "scenario-setup"},
    };
    // The reading commands, the writing one and `run` must all fail alike and leave the bytes
    // untouched, so that a bad file is never replaced by a fresh or half-read session.
    for (const auto& args : commands) {
      SCOPED_TRACE(name + ": " + args[1]);
      const CourseRun done = course(args);
      EXPECT_EQ(done.status, 1);
      EXPECT_NE(done.err.find(name), std::string::npos) << done.err;  // names the file
      EXPECT_EQ(done.out, "");
      EXPECT_EQ(read_file(file), content);
    }
  }
  EXPECT_EQ(course({"session", "show", scratch.path("missing").string()}).status, 1);
}

TEST(SessionShow, JsonHoldsEveryCellAndTheScreenInShape) {
  Scratch scratch;
  const Session session(scratch, {"subst[6]=his", "status_table[10]=1", "pause_mode=2.5"});
  const nlohmann::json shown = session.show();
  ASSERT_TRUE(shown.is_object());
  const auto& cells = shown["cells"];
  // Name and element count of the array cells. The counts are part of the JSON shape, so a change
  // in the block layout has to be followed here.
  const std::vector<std::pair<std::string, std::size_t>> lists{
      {"prompt_list", 10},  {"module_arg", 31},  {"status_table", 64}, {"subst", 31},
      {"colour_table", 16}, {"block_lines", 51}, {"saved_answer", 5},  {"answer_line", 74}};
  for (const auto& [name, count] : lists) {
    SCOPED_TRACE(name);
    // Stops before size(), which would also give a number for a value that is no array.
    ASSERT_TRUE(cells[name].is_array());
    EXPECT_EQ(cells[name].size(), count);
  }
  EXPECT_EQ(cells["subst"][6], "his");
  EXPECT_EQ(cells["status_table"][10], 1);
  EXPECT_EQ(cells["pause_mode"], 2.5);
  EXPECT_TRUE(cells["line_count"].is_number());
  EXPECT_TRUE(cells["scenario_9"].is_string());
  EXPECT_EQ(cells["face_slot_1"].get<std::string>().size(), 4004u);
  EXPECT_EQ(cells["face_slot_2"].get<std::string>().size(), 4004u);

  const auto& screen = shown["screen"];
  EXPECT_EQ(screen["rows"].size(), 25u);
  EXPECT_EQ(screen["attrs"].size(), 25u);
  // Pixels are present only in graphics mode, as the second half of this test shows.
  EXPECT_FALSE(screen.contains("pixels"));
  for (const char* key : {"row", "col", "visible", "start", "stop"})
    EXPECT_TRUE(screen["cursor"].contains(key)) << key;
  for (const char* key : {"foreground", "background", "border", "palette", "graphics_text"})
    EXPECT_TRUE(screen["colours"][key].is_number()) << key;
  EXPECT_TRUE(shown["program"].contains("last"));
  EXPECT_TRUE(shown["program"]["fault"].is_null());

  session.set({"screen=graphics"});
  const nlohmann::json graphics = session.show()["screen"];
  EXPECT_EQ(graphics["rows"].size(), 25u);
  EXPECT_EQ(graphics["rows"][0], std::string(40, ' '));
  ASSERT_EQ(graphics["text_fg"].size(), 25u);
  EXPECT_EQ(graphics["text_fg"][0], std::string(40, '0'));
  ASSERT_EQ(graphics["pixels"].size(), 200u);
  // Pixel rows hold one digit a pixel, 0 to 3, and there are 200 rows of 320.
  for (const auto& row : graphics["pixels"])
    EXPECT_EQ(row.get<std::string>().find_first_not_of("0123"), std::string::npos);
  EXPECT_EQ(graphics["pixels"][0].get<std::string>().size(), 320u);
}

TEST(SessionShow, TextDumpShowsTheScreenAndTheCellsInUse) {
  Scratch scratch;
  const Session session(scratch, {"screen@3,5=Welcome", "subst[6]=his"});
  const CourseRun shown = course({"session", "show", session.file().string()});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Text at column 5 follows four blanks after the bar that frames the row.
  EXPECT_NE(shown.out.find("|    Welcome"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("subst[6] = \"his\""), std::string::npos);
  EXPECT_NE(shown.out.find("true_cell = -1"), std::string::npos);
  EXPECT_EQ(shown.out.find("quit_flag"), std::string::npos);  // 0: not listed
}

// Width and height from the PNG header.
std::pair<int, int> png_size(const std::string& png) {
  // The header read here is 24 bytes: 8 of signature, 4 of length, 4 of chunk type, then width and
  // height. The signature starts with a byte that is no letter, so "PNG" is looked for from index
  // 1. Anything else gives 0 by 0, which matches no expected size.
  if (png.size() < 24 || png.substr(1, 3) != "PNG") return {0, 0};
  // PNG numbers are big-endian. 640 is stored as 00 00 02 80 and builds up as 2 * 256 + 128. The
  // cast keeps bytes from 0x80 up from counting as negative.
  const auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value * 256 + static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {word(16), word(20)};
}

TEST(SessionScreenshot, WritesThePictureOfEachScreen) {
  Scratch scratch;
  const Session session(scratch);
  const std::vector<std::pair<std::string, std::pair<int, int>>> screens{
      {"screen=text80", {640, 400}},
      {"screen=text40", {640, 400}},
      {"screen=graphics", {320, 200}}};
  // One session goes through the three screens and the picture is written to the same path, so a
  // second shot must replace the first.
  for (const auto& [assignment, size] : screens) {
    SCOPED_TRACE(assignment);
    session.set({assignment});
    const std::string out = scratch.path("shot.png").string();
    const CourseRun shot = course({"session", "screenshot", session.file().string(), out});
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(png_size(read_file(out)), size);
  }
  // The command does not make missing folders for its output.
  EXPECT_EQ(course({"session", "screenshot", session.file().string(),
                    scratch.path("no/such/dir/x.png").string()})
                .status,
            1);
}

// While a play shows a session, the screenshot is the screen the play shows
// (its live area), not the one of the last hand-over in the session file.
TEST(SessionScreenshot, ASessionBeingPlayedShowsWhatThePlayShows) {
  Scratch scratch;
  const Session session(scratch, {}, "played.session");
  const Session shown(scratch, {"screen@1,1=On the screen now"}, "shown.session");
  // Uses EXPECT because ASSERT returns without a value, which a function returning a string cannot
  // do.
  const auto screenshot = [&](const Session& of) {
    const std::string out = scratch.path("shot.png").string();
    const CourseRun shot = course({"session", "screenshot", of.file().string(), out});
    EXPECT_EQ(shot.status, 0) << shot.err;
    return read_file(out);
  };
  const std::string saved = screenshot(session);
  const std::string playing = screenshot(shown);
  // If the two pictures were equal, the checks below would pass whichever screen was taken.
  // Comparing inside ASSERT_TRUE keeps the PNG bytes out of a failure message.
  ASSERT_TRUE(saved != playing);
  {
    // This process plays the session: it owns it and its live area holds
    // the other screen.
    const platform::SessionLock lock(session.file());
    // The path is formed from the session file and the process id of the player, so it has to be
    // the process that holds the lock, here this one.
    const std::filesystem::path live = platform::live_area_path(session.file(), getpid());
    {
      const platform::LiveMapping mapping =
          platform::LiveMapping::create(live, platform::load_session(shown.file()).machine);
      EXPECT_TRUE(screenshot(session) == playing);
    }
    // The mapping is closed by now but the lock is still held, so this covers an owner without a
    // live area. The check after the outer block covers a session with no owner.
    std::filesystem::remove(live);
    EXPECT_TRUE(screenshot(session) == saved);  // the play has gone: the file's screen
  }
  EXPECT_TRUE(screenshot(session) == saved);
}

}  // namespace
