/*
 * Exercises the console through a TestConsole, whose screen, session and folder can be inspected
 * afterwards. Apart from the delay test, which calls a plain function, each test builds its own
 * console, acts through frame::Console and checks the rows, attributes, pixels, returned values or
 * printer output that result. Rejected calls are mostly checked by the text of the Fault they
 * throw, so rewording a message breaks tests here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "frame/test_console.h"
#include "platform/graphics.h"
#include "platform/pc_console.h"

namespace platform {
namespace {

using frame::Fault;
using frame::testing::TestConsole;

// Rows count from 1 but positions in the returned string from 0, so column 79 is index 78.
std::string row(TestConsole& t, int r) {
  return t.row(r);
}

TEST(Console, TextWrapsLateAndScrollsPastTheLastRow) {
  TestConsole t;
  frame::Console& c = t.console();
  c.locate(1, 79);
  c.print("abc", false);  // wraps after the last column
  EXPECT_EQ(row(t, 1).substr(78), "ab");
  EXPECT_EQ(row(t, 2)[0], 'c');
  c.locate(2, 79);
  c.print("xy", false);  // ends in the last column: no wrap yet
  EXPECT_EQ(c.cursor_row(), 2);
  // The wrap still pending after column 80 and this line end together move down one row, to 3 and
  // not 4.
  c.print("", true);
  EXPECT_EQ(c.cursor_row(), 3);
  c.locate(25, 1);
  c.print("bottom", true);  // past row 25: the screen scrolls up
  EXPECT_EQ(row(t, 24).substr(0, 6), "bottom");
  // The scroll moved the old row 2, which began with the wrapped 'c', up to row 1.
  EXPECT_EQ(row(t, 1)[0], 'c');
}

TEST(Console, ColoursAndAttributes) {
  TestConsole t;
  frame::Console& c = t.console();
  // 30 is 16 + 14: the 16 becomes the blink bit 0x80, 14 stays as the foreground, and background 4
  // moves to the high half as 0x40.
  c.color(30, 4);  // 16-31 blink
  c.print("X", false);
  EXPECT_EQ(t.attribute(1, 1), 0x80 | 0x40 | 14);
  // The kept foreground is the whole 30, so blink survives and only the background bits change,
  // from 0x40 to 0x10.
  c.color(std::nullopt, 1);  // an omitted argument keeps its value
  c.print("Y", false);
  EXPECT_EQ(t.attribute(1, 2), 0x80 | 0x10 | 14);
}

TEST(Console, WrongArgumentsAreFaultsThatNameTheValues) {
  TestConsole t;
  frame::Console& c = t.console();
  // Returning "no fault" instead of failing here lets one comparison cover both a wrong message
  // and a call that did not throw.
  const auto message = [](const auto& action) {
    try {
      action();
    } catch (const Fault& fault) {
      return std::string(fault.what());
    }
    return std::string("no fault");
  };
  EXPECT_EQ(message([&] { c.locate(0, 5); }), "locate: row 0 is outside 1 to 25");
  EXPECT_EQ(message([&] { c.locate(3, 81); }), "locate: column 81 is outside 1 to 80");
  EXPECT_EQ(message([&] { c.color(32); }), "color: foreground 32 is outside 0 to 31");
  EXPECT_NE(message([&] { c.read_record(1); }).find("no lesson text file"), std::string::npos);
  EXPECT_NE(message([&] { c.store_byte(79, 1); }).find("location 79"), std::string::npos);
  EXPECT_NE(message([&] {
              c.line(frame::Point{0, 0}, {5, 5});
            }).find("text screen"),
            std::string::npos);
  EXPECT_NE(message([&] { c.load_picture("/nonexistent.scr", 10); }).find("no picture file"),
            std::string::npos);
}

// A record is 40 bytes and numbering starts at 1. The file holds 85 bytes, so record 3 has 5 of
// its own and is padded with spaces, while record 4 would start at offset 120, past the end.
TEST(Console, LessonRecordsArePlacedByNumber) {
  TestConsole t;
  const auto lesson = t.folder() / "lesson.txt";
  std::ofstream(lesson, std::ios::binary)
      << std::string(40, 'a') << std::string(40, 'b') << "short";
  t.pc().session().lesson = lesson.string();
  EXPECT_EQ(t.console().read_record(2), std::string(40, 'b'));
  EXPECT_EQ(t.console().read_record(3), "short" + std::string(35, ' '));
  EXPECT_THROW(t.console().read_record(4), Fault);
  EXPECT_THROW(t.console().read_record(0), Fault);
}

TEST(Console, PicturesSkipTheMemoryImageHeaderAndMustFitTheirBuffer) {
  TestConsole t;
  const auto file = t.folder() / "pic.scr";
  // The explicit length 7 keeps the zero bytes, at which a plain C string would stop. The 8 bytes
  // after this header are the picture, and only they count against the buffer size.
  std::ofstream(file, std::ios::binary) << std::string("\xFD\0\xB8\0\0\x08\0", 7) << "12345678";
  EXPECT_EQ(t.console().load_picture(file.string(), 8).size(), 8u);
  try {
    t.console().load_picture(file.string(), 6);
    ADD_FAILURE();
  } catch (const Fault& fault) {
    EXPECT_NE(std::string(fault.what()).find("holds 8 bytes, more than the 6 bytes"),
              std::string::npos);
  }
}

TEST(Console, PicturesAndLessonFilesAreReadOnlyFromFilesAndNeverBeyondTheirSize) {
  TestConsole t;
  const auto folder = t.folder();
  const auto huge = folder / "huge.scr";
  std::ofstream(huge).close();
  // Gives the file a size of 1 GiB without writing its contents, so the test stays cheap as long
  // as the size is refused before reading.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
  // Nothing opens the other end of this FIFO, so a reader that opened it in blocking mode would
  // hang the test.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  // Reading /dev/zero has no end, and the expected message names a device, so the check must look
  // through the link at its target.
  std::filesystem::create_symlink("/dev/zero", folder / "zero.scr");
  const auto message = [](const auto& action) {
    try {
      action();
    } catch (const Fault& fault) {
      return std::string(fault.what());
    }
    return std::string("no fault");
  };
  const std::pair<std::filesystem::path, std::string> pictures[] = {
      {huge, "holds 1073741824 bytes, more than the 1002 bytes of its buffer"},
      {folder / "fifo", "is a FIFO, not a file"},
      {folder / "zero.scr", "is a device, not a file"},
      {folder, "is a folder, not a file"},
  };
  for (const auto& [path, reason] : pictures) {
    const std::string said = message([&] { t.console().load_picture(path.string(), 1002); });
    EXPECT_EQ(said, "load picture: \"" + path.string() + "\" " + reason);
  }
  // Both reasons are made std::string so that the pairs have one type, which the braced list
  // needs.
  for (const auto& [path, reason] :
       {std::pair{folder, std::string("is a folder, not a file")},
        std::pair{folder / "fifo", std::string("is a FIFO, not a file")}}) {
    t.pc().session().lesson = path.string();
    EXPECT_EQ(message([&] { t.console().read_record(1); }),
              "read record: the lesson text file \"" + path.string() + "\" " + reason);
  }
  t.pc().session().lesson = (folder / "empty").string();
  std::ofstream(folder / "empty").close();
  EXPECT_NE(message([&] { t.console().read_record(1); }).find("(it is empty)"), std::string::npos);
}

// Ordinary delays pass unchanged and long ones, infinity included, stop at an hour. Negative and
// NaN speeds give 0; NaN needs care because every ordered comparison with it is false.
TEST(Console, ADelayIsBoundedWhateverTheSpeed) {
  constexpr double hour = 3600.0 * 1000.0;
  EXPECT_EQ(delay_milliseconds(1.0, 3000), 3000.0);
  EXPECT_EQ(delay_milliseconds(1e300, 3000), hour);
  EXPECT_EQ(delay_milliseconds(std::numeric_limits<double>::infinity(), 1), hour);
  EXPECT_EQ(delay_milliseconds(std::nan(""), 1), 0.0);
  EXPECT_EQ(delay_milliseconds(-5, 10), 0.0);
  EXPECT_EQ(delay_milliseconds(2.0, std::numeric_limits<long>::max()), hour);
}

TEST(Console, GraphicsTextTakesTheColourStoredAtTheLocation) {
  TestConsole t("", 0);
  frame::Console& c = t.console();
  c.store_byte(78, 2);
  c.locate(3, 4);
  c.print("A", false);
  EXPECT_EQ(recognise_cell(t.machine(), 3, 4), 'A');
  // Cells are stored row by row, 40 to a row and counted from 0, so row 3, column 4 is 2 * 40 + 3
  // = 83.
  EXPECT_EQ(t.machine().graphics_char_colour[2 * 40 + 3], 2);
  c.line(std::nullopt, {319, 199}, 1, frame::Shape::line);  // from the last point (0,0)
  EXPECT_EQ(t.machine().pixels[0], 1);
  // The far corner of the 320 by 200 screen is the last pixel, 199 * 320 + 319 = 63999.
  EXPECT_EQ(t.machine().pixels[199 * 320 + 319], 1);
}

TEST(Console, PrinterAppendsBytesAndFailsWhereTold) {
  TestConsole t;
  frame::Console& c = t.console();
  EXPECT_EQ(c.lprint("Report\x0C", true), frame::PrinterStatus::ok);
  std::ifstream in(t.folder() / "printer.prn", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Report\x0C\r\n");

  TestConsole failing("", 80, "fail:27@5");
  // "abc" and its CR LF use up exactly the 5 bytes allowed before the failure, so the next byte is
  // the first refused and the session's count stays at 5.
  EXPECT_EQ(failing.console().lprint("abc", true), frame::PrinterStatus::ok);  // 5 bytes
  EXPECT_EQ(failing.console().lprint("d", false), frame::PrinterStatus::out_of_paper);
  EXPECT_EQ(failing.pc().session().printed_bytes, 5u);

  // The folder does not exist, so the output file cannot be created; this comes back as a status
  // and not as a Fault.
  TestConsole unavailable("", 80, "file:/nonexistent/folder/out.prn");
  EXPECT_EQ(unavailable.console().lprint("x", true), frame::PrinterStatus::device_unavailable);
}

}  // namespace
}  // namespace platform
