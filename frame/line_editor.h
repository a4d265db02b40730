// The line editor: a fixed-width field on one screen row, edited in place and
// ended with Enter, limited to a string of allowed characters.
#pragma once

#include <string>

#include "frame/block.h"
#include "frame/console.h"

namespace frame {

enum class EditorForm {
  full,              // the 80-column text screen: arrows, Backspace, Delete, Insert, Tab
  text_entry,        // the 320x200 screen: one extra cell, the cursor drawn in colour 0
  picture_response,  // written over the field: Backspace, Enter and F1 only
};

enum class EditEnd { enter, review };  // review: F1 in the picture-response form

struct EditLine {
  int row = 0;
  int column = 0;
  int width = 0;
  int foreground = 0;  // set at the start by the full form only
  int background = 0;
  // TRUE: the field keeps the caller's text, padded with spaces; FALSE: it
  // starts as underscores. In the picture-response form: keep the text (the
  // review of kept lines), padded with underscores.
  bool blank_fill = false;
  std::string allowed;
  std::string text;  // in: the starting text; out: the field, `width` characters
};

EditEnd edit_line(Console& console, Block& block, EditLine& field,
                  EditorForm form = EditorForm::full);

}  // namespace frame
