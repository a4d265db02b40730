// The writer of terminal sequences: what a change costs in bytes.
#include "frontends/terminal/writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace frontends::terminal;

// The sequences of an xterm-like terminal with 16 colours.
Capabilities xterm() {
  Capabilities caps;
  caps.move = "\x1b[%i%p1%d;%p2%dH";
  caps.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  caps.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  caps.reset = "\x1b[m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.reverse = "\x1b[7m";
  caps.clear = "\x1b[H\x1b[2J";
  caps.hide_cursor = "\x1b[?25l";
  caps.show_cursor = "\x1b[?25h";
  caps.begin_sync = "\x1b[?2026h";
  caps.end_sync = "\x1b[?2026l";
  caps.colours = 16;
  return caps;
}

Cell cell(char32_t character, std::uint8_t foreground = 7, std::uint8_t background = 0,
          bool blink = false) {
  return Cell{character, foreground, background, blink};
}

TEST(TerminalWriter, ACharacterTypedWhereTheCursorIsCostsThatCharacter) {
  Writer writer(xterm());
  writer.put(2, 4, cell(U'a', 14, 1), 80);
  writer.cursor(true, 2, 5, false);
  // The first time: where, the pen (after a reset), the character, the cursor.
  EXPECT_EQ(writer.take(), "\x1b[3;5H\x1b[m\x1b[93m\x1b[44ma\x1b[?25h");
  // The next character at the cursor, in the same colours, and the cursor
  // after it: the character alone.
  writer.put(2, 5, cell(U'b', 14, 1), 80);
  writer.cursor(true, 2, 6, false);
  EXPECT_EQ(writer.take(), "b");
  // Another colour: only the one that changed; a blink ends with a reset.
  writer.put(2, 6, cell(U'c', 14, 2), 80);
  EXPECT_EQ(writer.take(), "\x1b[42mc");
  writer.put(2, 7, cell(U'd', 14, 2, true), 80);
  writer.put(2, 8, cell(U'e', 14, 2), 80);
  EXPECT_EQ(writer.take(), "\x1b[5md\x1b[m\x1b[93m\x1b[42me");
  // Elsewhere: a move first.
  writer.put(10, 0, cell(U'╔', 14, 2), 80);
  EXPECT_EQ(writer.take(), "\x1b[11;1H\xE2\x95\x94");
}

TEST(TerminalWriter, TwoColumnCharactersAndTheEdgeOfTheTerminal) {
  Writer writer(xterm());
  writer.put(0, 0, cell(U'Ａ'), 80);
  writer.put(0, 1, cell(U'\0'), 80);  // its right half: drawn with it
  writer.put(0, 2, cell(U'Ｂ'), 80);
  EXPECT_EQ(writer.take(), "\x1b[1;1H\x1b[m\x1b[37m\x1b[40m\xEF\xBC\xA1\xEF\xBC\xA2");
  // At the last column the terminal may or may not have wrapped: the next
  // character is placed again.
  writer.put(0, 79, cell(U'x'), 80);
  writer.put(1, 0, cell(U'y'), 80);
  EXPECT_EQ(writer.take(), "\x1b[1;80Hx\x1b[2;1Hy");
  // A two-column character that does not fit in the last column is a "?".
  writer.put(3, 79, cell(U'Ｃ'), 80);
  EXPECT_EQ(writer.take(), "\x1b[4;80H?");
}

TEST(TerminalWriter, WithTwoHundredFiftySixColoursThePcColoursComeFromTheFixedPalette) {
  Capabilities caps = xterm();
  caps.foreground = "\x1b[38;5;%p1%dm";
  caps.background = "\x1b[48;5;%p1%dm";
  caps.colours = 256;
  Writer writer(caps);
  // Brown on light grey, yellow on dark grey, light blue on black: none of
  // them one of the 16 colours whose look the terminal's scheme decides.
  writer.put(0, 0, cell(U'a', 6, 7), 80);
  writer.put(0, 1, cell(U'b', 14, 8), 80);
  writer.put(0, 2, cell(U'c', 9, 0), 80);
  EXPECT_EQ(writer.take(),
            "\x1b[1;1H\x1b[m\x1b[38;5;130m\x1b[48;5;248ma\x1b[38;5;227m\x1b[48;5;240mb"
            "\x1b[38;5;63m\x1b[48;5;16mc");
}

TEST(TerminalWriter, ADoubleWidthLineIsSetBeforeItsCellsAndCountsAColumnACharacter) {
  Capabilities caps = xterm();
  caps.line_widths = true;
  Writer writer(caps);
  writer.double_width(true);
  // Terminal column 10 of a double-width line is its sixth character; the
  // next character at column 12 follows where the cursor is.
  writer.put(2, 10, cell(U'A'), 80);
  writer.put(2, 11, cell(U'\0'), 80);
  writer.put(2, 12, cell(U'B'), 80);
  writer.cursor(true, 2, 14, false);
  EXPECT_EQ(writer.take(), "\x1b[3;1H\x1b#6\x1b[3;6H\x1b[m\x1b[37m\x1b[40mAB\x1b[?25h");
  // The line once set is not set again; back to single width it is.
  writer.put(2, 0, cell(U'C'), 80);
  EXPECT_EQ(writer.take(), "\x1b[3;1HC");
  writer.double_width(false);
  writer.put(2, 0, cell(U'D'), 80);
  EXPECT_EQ(writer.take(), "\x1b[3;1H\x1b#5D");
  // A terminal without them gets none of it.
  Writer plain(xterm());
  plain.double_width(true);
  plain.put(2, 10, cell(U'A'), 80);
  EXPECT_EQ(plain.take(), "\x1b[3;11H\x1b[m\x1b[37m\x1b[40mA");
}

TEST(TerminalWriter, ALongUpdateIsWrittenInsideSynchronizedOutput) {
  Writer writer(xterm());
  for (int column = 0; column < 80; ++column)
    writer.put(0, column, cell(U'═', static_cast<std::uint8_t>(column % 16)), 80);
  const std::string long_one = writer.take();
  EXPECT_TRUE(long_one.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(long_one.ends_with("\x1b[?2026l"));
  writer.put(0, 0, cell(U'x'), 80);
  EXPECT_FALSE(writer.take().starts_with("\x1b[?2026h"));
}

}  // namespace
