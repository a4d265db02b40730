#include "enter_field_texts.h"

#include <string>

#include "fields.h"
#include "frame/line_editor.h"

namespace text_entry {

namespace {

// The program's state; it starts zeroed at every run.
struct TextEntry {
  std::string allowed;
  int subst_index = 0;
  frame::EditLine editor;
};

bool all_blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

std::string without_trailing_blanks(const std::string& text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace

void enter_field_texts(frame::Console& console, frame::Block& block) {
  TextEntry state;
  state.allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  state.subst_index = 8;
  for (const Field& field : read_fields(block, console.columns())) {
    state.editor = frame::EditLine{};
    state.editor.row = field.row;
    state.editor.column = field.column;
    state.editor.width = field.width;
    state.editor.blank_fill = false;
    state.editor.allowed = state.allowed;
    // A field cannot be left empty: an all-blank text is edited again, the
    // field drawn as underscores once more.
    do {
      frame::edit_line(console, block, state.editor, frame::EditorForm::text_entry);
      // The underscores left in the field turn into blanks on the screen.
      console.locate(field.row, field.column);
      console.print(state.editor.text);
    } while (all_blank(state.editor.text));
    block.set(frame::cells::subst[state.subst_index], without_trailing_blanks(state.editor.text));
    ++state.subst_index;
  }
}

}  // namespace text_entry
