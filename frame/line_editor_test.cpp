/*
 * Feeds scripted keys to edit_line through a TestConsole and checks what is left behind: the
 * field's text, the screen, the cursor shape and the last key code. Key names in angle brackets
 * stand for single keys. Each case gets a fresh console and field, so no mode or text carries
 * over.
 */
#include "frame/line_editor.h"

#include <gtest/gtest.h>

#include "frame/test_console.h"
#include "platform/graphics.h"

namespace frame {
namespace {

using testing::TestConsole;

// Holds the space but no digits and no underscore, so that "1" and "_" can serve as refused keys.
const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";

struct EditCase {
  const char* name;
  bool blank_fill;
  const char* start;
  const char* keys;
  const char* result;
};

TEST(EditLine, FullForm) {
  // All cases use a field of 6 cells. In the insert case <End> has no effect in the editor; the
  // five <Right> keys bring the cursor to the last position.
  const EditCase cases[] = {
      {"underscores discard the start text", false, "old", "ab<Enter>", "ab    "},
      {"blank fill keeps and cuts the text", true, "abcdefghij", "<Enter>", "abcdef"},
      {"the last position is overwritten", false, "", "abcdefgh<Enter>", "abcdeh"},
      {"insert at the last position replaces", true, "abcdef",
       "<End><Ins><Right><Right><Right><Right><Right>X<Enter>", "abcdeX"},
      {"insert pushes the rest right", true, "abcdef", "<Ins>X<Enter>", "Xabcde"},
      {"backspace at the first position deletes it", true, "abcdef", "<BS><Enter>", "bcdef "},
      {"backspace deletes left of the cursor", true, "abcdef", "<Right><Right><BS><Enter>",
       "acdef "},
      {"delete under the cursor", true, "abcdef", "<Right><Del><Enter>", "acdef "},
      {"keys outside the allowed string", true, "", "a1<Esc><10><200>b<Enter>", "ab    "},
      {"left stops at the field start", true, "abc", "<Left><Left>X<Enter>", "Xbc   "},
  };
  for (const auto& c : cases) {
    TestConsole t(c.keys);
    EditLine field{5, 10, 6, 14, 1, c.blank_fill, letters, c.start};
    edit_line(t.console(), t.block(), field);
    EXPECT_EQ(field.text, c.result) << c.name;
  }
}

TEST(EditLine, FullFormScreenColoursAndKeyCode) {
  TestConsole t("ab<Enter>");
  EditLine field{5, 10, 6, 14, 1, false, letters, ""};
  edit_line(t.console(), t.block(), field);
  // The screen keeps the underscores; the text has spaces.
  EXPECT_EQ(t.row(5).substr(9, 6), "ab____");
  // The attribute holds the background in the high half and the foreground in the low half: 1 and
  // 14 give 0x1E.
  EXPECT_EQ(t.attribute(5, 10), 0x1E);
  EXPECT_EQ(t.block().integer(cells::key_code), 13);
  EXPECT_EQ(t.machine().cursor_start, 6);
}

TEST(EditLine, TabStopsAtMultiplesOfEightWithinTheField) {
  struct TabCase {
    int column;
    int width;
    const char* keys;
    int cursor;
  };
  const TabCase cases[] = {
      {5, 20, "<Tab>", 8}, {5, 20, "<Tab><Tab>", 16}, {5, 6, "<Tab><Tab>", 10}};
  for (const auto& c : cases) {
    // The X marks where the tabs left the cursor, so its index in the text is the cursor column
    // less the field column. In the third case the second Tab would reach 16 but stops at 10, the
    // last cell of the field.
    TestConsole t(std::string(c.keys) + "X<Enter>");
    EditLine field{3, c.column, c.width, 7, 0, true, letters, ""};
    edit_line(t.console(), t.block(), field);
    EXPECT_EQ(field.text[static_cast<std::size_t>(c.cursor - c.column)], 'X') << c.keys;
  }
}

TEST(EditLine, TextEntryFormOnTheGraphicsScreen) {
  TestConsole t("abcd<Enter>", 0);
  EditLine field{10, 15, 3, 0, 0, false, letters, ""};
  edit_line(t.console(), t.block(), field, EditorForm::text_entry);
  // The extra cell takes no character in overwrite mode and is blanked at the end.
  EXPECT_EQ(field.text, "abc");
  // Column 18 is the extra cell, behind the three cells from column 15 on.
  EXPECT_EQ(platform::recognise_cell(t.machine(), 10, 18), 32);
  // The text colour must be back at 3 after the cursor was drawn in colour 0.
  EXPECT_EQ(t.machine().graphics_text, 3);
}

TEST(EditLine, PictureResponseForm) {
  // The underscore is not allowed and is ignored, <BS> removes the "c", and <Left> does not move
  // the cursor in this form, so "d" lands behind "ab".
  TestConsole t("ab_c<BS><Left>d<Enter>", 0);
  const std::string allowed = letters + "0123456789";
  EditLine field{4, 8, 25, 0, 0, false, allowed, ""};
  EXPECT_EQ(edit_line(t.console(), t.block(), field, EditorForm::picture_response), EditEnd::enter);
  EXPECT_EQ(field.text, "abd" + std::string(22, ' '));

  // Typing overwrites the kept text from its start, and F1 still returns the mixture: "xy" over
  // "keep" gives "xyep".
  TestConsole u("xy<F1>", 0);
  EditLine kept{4, 8, 25, 0, 0, true, allowed, "keep"};
  EXPECT_EQ(edit_line(u.console(), u.block(), kept, EditorForm::picture_response), EditEnd::review);
  EXPECT_EQ(kept.text, "xyep" + std::string(21, ' '));
  EXPECT_EQ(u.block().integer(cells::key_code), 59);
}

TEST(EditLine, AFieldOffTheScreenIsAFault) {
  TestConsole t("<Enter>");
  // Six cells from column 78 would end in column 83.
  EditLine field{5, 78, 6, 7, 0, true, letters, ""};
  EXPECT_THROW(edit_line(t.console(), t.block(), field), Fault);
}

}  // namespace
}  // namespace frame
