/*
 * Edits one fixed-width field on a screen row, key by key, and hands the finished text back in the
 * caller's EditLine. edit_line chooses the path: the picture-response form has a loop of its own,
 * while the other two forms share FieldEditor. Both loops treat a key string of two or more
 * characters as an extended key, with its scan code in the second character, and a shorter one as
 * an ordinary character. Each key's code goes into the block's key_code, so the key that ended the
 * edit can be read there afterwards. The working text keeps a constant length throughout, and
 * field.text is replaced only after the loop has ended.
 */
#include "frame/line_editor.h"

#include <algorithm>

#include "frame/basic.h"

namespace frame {

namespace {

constexpr int scan_f1 = 59;
constexpr int scan_left = 75;
constexpr int scan_right = 77;
constexpr int scan_insert = 82;
constexpr int scan_delete = 83;

// Faults unless the whole field, extra cell included, fits on the screen. The last cell is column
// + cells - 1, so 6 cells from column 78 would end in column 83 and do not fit 80 columns. The
// width test also guarantees a text of at least one character, which the indexing by position
// relies on.
void check_field(const Console& console, const EditLine& field, int cells) {
  if (field.row < 1 || field.row > 25 || field.column < 1 || field.width < 1 ||
      field.column + cells - 1 > console.columns())
    fault("edit_line: a field of " + std::to_string(cells) + " cells at row " +
          std::to_string(field.row) + ", column " + std::to_string(field.column) +
          " does not fit the " + std::to_string(console.columns()) + "-column screen");
}

// Goes through unsigned char because plain char may be signed: code 200 would otherwise come out
// as -56.
int code_of(char c) {
  return static_cast<unsigned char>(c);
}

// The editor of the full and the text-entry form; they differ in the
// colours, the extra cell and how the cursor is shown.
class FieldEditor {
 public:
  FieldEditor(Console& console, Block& block, EditLine& field, EditorForm form)
      : console_(console), block_(block), field_(field), form_(form) {}

  void run() {
    const bool graphics = form_ == EditorForm::text_entry;
    // The extra cell lets the cursor stand behind the last character: a field of width 3 at column
    // 15 covers columns 15 to 18.
    width_ = field_.width + (graphics ? 1 : 0);
    check_field(console_, field_, width_);
    insert_ = false;
    if (!graphics) console_.color(field_.foreground, field_.background);
    column_ = field_.column;
    if (field_.blank_fill) {
      pad_ = ' ';
    } else {
      pad_ = '_';
      text_ = std::string(static_cast<std::size_t>(width_), '_');
    }
    if (field_.blank_fill) text_ = field_.text;
    // Padding and then cutting gives exactly width_ characters, whatever the caller passed:
    // "abcdefghij" in a field of 6 becomes "abcdef", and "abc" gets three spaces.
    if (static_cast<int>(text_.size()) < width_)
      text_.resize(static_cast<std::size_t>(width_), ' ');
    text_.resize(static_cast<std::size_t>(width_));
    console_.locate(field_.row, field_.column, false);
    console_.print(text_);
    for (int n = 1; n <= 10; ++n) console_.set_function_key(n, "");
    if (graphics) console_.discard_waiting_keys();
    editing_ = true;
    console_.locate(std::nullopt, std::nullopt, true, 6, 7);
    while (editing_) {
      show_cursor();
      const std::string key = console_.wait_key();
      if (key.size() >= 2) {
        extended_key(code_of(key[1]));
      } else {
        normal_key(key[0]);
      }
    }
    // Underscores stand for unfilled positions, so one that was typed also becomes a space. In the
    // full form with blank_fill nothing was padded with underscores, and those in the text are
    // kept.
    if (!field_.blank_fill || graphics) std::replace(text_.begin(), text_.end(), '_', ' ');
    if (graphics) {
      // The extra cell belongs to the editor, not to the result: it is cut from the text and
      // blanked on the screen.
      text_.resize(static_cast<std::size_t>(field_.width));
      console_.locate(field_.row, field_.column + field_.width);
      console_.print(" ");
    }
    field_.text = text_;
  }

 private:
  int last_column() const { return field_.column + width_ - 1; }
  // Counted from 1, as left and mid expect; indexing into text_ needs one less.
  int position() const { return column_ - field_.column + 1; }

  void show_cursor() {
    if (form_ == EditorForm::text_entry) {
      // No hardware cursor on this screen: the character under the cursor is
      // shown in colour 0.
      console_.locate(field_.row, field_.column);
      // Printing the whole text again first removes the cursor drawn at its previous place.
      console_.print(text_);
      const int loc = block_.integer(cells::text_colour_loc);
      // The byte at this location sets the colour of the text printed next. It must go back to 3
      // after the one character, or everything printed later would also come out in colour 0.
      console_.store_byte(loc, 0);
      console_.locate(field_.row, column_);
      console_.print(std::string(1, text_[static_cast<std::size_t>(position() - 1)]));
      console_.store_byte(loc, 3);
    }
    // Needed before each key: the printing above moved the print position, and normal_key prints
    // an overwritten character wherever the cursor stands.
    console_.locate(field_.row, column_, true);
  }

  void reprint() {
    console_.locate(field_.row, field_.column, false);
    console_.print(text_);
  }

  // Serves Delete and Backspace alike: removes the character at the cursor, closes the gap and
  // pads the end, so the length stays width_. In "abcdef" with the cursor on position 2, "a" +
  // "cdef" + pad gives "acdef" and the pad.
  void delete_step() {
    // Backspace has already moved the column left, which at the first position puts it before the
    // field. Clamping it here makes Backspace there delete the first character.
    if (column_ < field_.column) column_ = field_.column;
    const int p = position();
    if (p == 1) {
      text_ = mid(text_, 2, width_ - 1) + pad_;
    } else {
      text_ = left(text_, p - 1) + mid(text_, p + 1, width_ - p) + pad_;
    }
    reprint();
    console_.locate(field_.row, column_, true);
  }

  // Pushes the rest of the text right and lets the last character fall off: X at position 1 of
  // "abcdef" gives "Xabcde". At position 6 nothing is left to push, so X replaces the "f".
  void insert_step(char key) {
    const int p = position();
    text_ = left(text_, p - 1) + key + mid(text_, p, width_ - p);
    text_.resize(static_cast<std::size_t>(width_), pad_);
    reprint();
    column_ = std::min(column_ + 1, last_column());
    console_.locate(field_.row, column_, true);
  }

  void normal_key(char key) {
    const int code = code_of(key);
    block_.set(cells::key_code, code);
    if (code == 8) {
      column_ -= 1;
      delete_step();
    } else if (code == 13) {
      editing_ = false;
    } else if (code == 9) {
      // Tab goes to the next screen column that is a multiple of 8, not to a position counted from
      // the field start: 5 goes to 8, and 8 to 16. It stops at the last cell.
      column_ = std::min(column_ + 8 - (column_ % 8), last_column());
    } else if (field_.allowed.find(key) != std::string::npos) {
      if (insert_) {
        insert_step(key);
        return;
      }
      // The extra cell takes no overwriting character. In the full form the cursor stays on the
      // last position, so each further key replaces the character there.
      if (form_ == EditorForm::text_entry && column_ == last_column()) return;
      text_[static_cast<std::size_t>(position() - 1)] = key;
      console_.print(std::string(1, key));
      column_ = std::min(column_ + 1, last_column());
    }
  }

  // Scan codes without a case here change nothing in the field but are still recorded in key_code.
  void extended_key(int scan) {
    block_.set(cells::key_code, scan);
    switch (scan) {
      case scan_left:
        if (column_ > field_.column) --column_;
        break;
      case scan_right:
        if (column_ < last_column()) ++column_;
        break;
      case scan_insert:
        insert_ = !insert_;
        console_.locate(std::nullopt, std::nullopt, std::nullopt, insert_ ? 1 : 6, 7);
        break;
      case scan_delete:
        delete_step();
        break;
      default:
        break;
    }
  }

  Console& console_;
  Block& block_;
  EditLine& field_;
  EditorForm form_;
  int width_ = 0;
  // A screen column, not a position in the field; it stays between field_.column and last_column()
  // except for the moment between a Backspace and the clamp in delete_step.
  int column_ = 0;
  bool insert_ = false;
  bool editing_ = false;
  // Fills the place freed by a deletion, so that it looks like the unfilled part of the field.
  char pad_ = ' ';
  std::string text_;
};

// The reduced form of the picture response: 25 writing positions and a guard
// position, written over; Backspace, Enter and F1.
EditEnd edit_picture_response(Console& console, Block& block, EditLine& field) {
  const int length = field.width + 1;
  check_field(console, field, length);
  const int start = field.column;
  int column = start;
  std::string text = field.blank_fill ? field.text : std::string();
  if (!field.blank_fill) text.assign(static_cast<std::size_t>(length), '_');
  // Brings a kept text to the full length, cutting a longer one; a row of underscores already has
  // that length.
  text.resize(static_cast<std::size_t>(length), '_');
  console.locate(field.row, start);
  console.print(text);
  console.discard_waiting_keys();
  bool editing = true;
  EditEnd end = EditEnd::enter;
  console.locate(std::nullopt, std::nullopt, true, 6, 7);
  while (editing) {
    console.locate(field.row, column);
    const std::string key = console.wait_key();
    if (key.size() >= 2) {
      block.set(cells::key_code, code_of(key[1]));
      if (code_of(key[1]) == scan_f1) end = EditEnd::review;
    } else {
      const int code = code_of(key[0]);
      block.set(cells::key_code, code);
      if (code == 8) {
        column = std::max(column - 1, start);
        const int p = column - start + 1;
        // Closes the gap and adds one underscore, so the length stays the same. At the start
        // position the first character is the one removed.
        text = (p == 1 ? mid(text, 2) : left(text, p - 1) + mid(text, p + 1)) + "_";
        console.locate(field.row, start, false);
        console.print(text);
        console.locate(field.row, column, true);
      } else if (code == 13) {
        editing = false;
      } else if (field.allowed.find(key[0]) != std::string::npos) {
        const int p = column - start + 1;
        // The guard position takes no character, and as the column does not advance from it, the
        // index stays inside text.
        if (p != length) {
          text[static_cast<std::size_t>(p - 1)] = key[0];
          console.print(key);
          ++column;
        }
      }
    }
    // F1 leaves the loop but not the function: the steps below still run, so the text typed so far
    // is returned with the review result.
    if (end == EditEnd::review) break;
  }
  text.resize(static_cast<std::size_t>(field.width));
  std::replace(text.begin(), text.end(), '_', ' ');
  console.locate(field.row, start + field.width);
  console.print(" ");
  field.text = text;
  return end;
}

}  // namespace

// Only the picture-response form can return EditEnd::review; the other two forms end with Enter
// alone.
EditEnd edit_line(Console& console, Block& block, EditLine& field, EditorForm form) {
  if (form == EditorForm::picture_response) return edit_picture_response(console, block, field);
  FieldEditor(console, block, field, form).run();
  return EditEnd::enter;
}

}  // namespace frame
