/*
 * Reads a page's settings and text, and turns labels into lesson records. The screen comes first
 * because the colour ranges, text width and picture rules depend on it; the wait then decides the
 * prompt, and the prompt decides how many rows the text may fill. Text given by label goes through
 * block_text and record_of, which need the lesson already loaded into out_.lesson. A bad value is
 * reported without ending the page, so one pass can report several problems.
 */
#include "course/script_loader.h"

namespace controller::script_loading {

// --- Pages -------------------------------------------------------------------

void Loader::read_page(const toml::table& table, Page& page, std::string_view default_prompt) {
  if (const auto screen = reader_.text(table, "screen")) {
    if (*screen == "text80")
      page.screen = Screen::text80;
    else if (*screen == "text40")
      page.screen = Screen::text40;
    else if (*screen == "graphics")
      page.screen = Screen::graphics;
    else
      reader_.fail(key_line(table, "screen"),
                   "screen takes text80, text40 or graphics, not " + in_quotes(*screen));
  }
  const bool graphics = page.screen == Screen::graphics;
  const int columns = page_columns(page);
  // Graphics pages take colours 1 to 3 with 3 as the fallback, text pages 0 to 31 with 7. The
  // fallback also fills in when the reader returns no number.
  page.colour =
      static_cast<int>(reader_.integer(table, "colour", graphics ? 1 : 0, graphics ? 3 : 31)
                           .value_or(graphics ? 3 : 7));
  page.background =
      static_cast<int>(reader_.integer(table, "background", 0, graphics ? 15 : 7).value_or(0));
  page.row = static_cast<int>(reader_.integer(table, "row", 1, 23).value_or(page.row));
  if (const auto wait = reader_.text(table, "wait")) {
    if (const auto named = wait_named(*wait))
      page.wait = *named;
    else
      reader_.fail(key_line(table, "wait"),
                   "wait takes space, any, space-or-quit or none, not " + in_quotes(*wait));
  }
  const auto prompt = reader_.text(table, "prompt", static_cast<std::size_t>(columns - 2));
  // A page that waits gets the default prompt unless the table gives its own; an explicit empty
  // prompt is kept as empty. With wait none the fallback is empty, as there is no key press to ask
  // for.
  page.prompt =
      prompt.value_or(page.wait == Wait::none ? std::string() : std::string(default_prompt));
  // Setting prompt = "" together with wait none is accepted, since it asks for nothing to be
  // shown.
  if (prompt && page.wait == Wait::none && !prompt->empty())
    reader_.fail(key_line(table, "prompt"), "a page with wait = \"none\" shows no prompt");

  if (const toml::node* content = table.get("page")) {
    const bool fold = reader_.boolean(table, "fold").value_or(false);
    if (fold && !content->is_string())
      reader_.fail(key_line(table, "fold"),
                   "fold goes with page = \"label\": the lines of an array are folded one by one");
    if (content->is_string()) {
      if (const auto label = reader_.text(*content, "page"))
        page.lines = fold ? paragraphs(block_text(*content, *label)) : block_text(*content, *label);
    } else if (const toml::array* lines = content->as_array()) {
      for (const toml::node& line : *lines)
        if (const auto text = reader_.text(line, "a line of the page")) page.lines.push_back(*text);
    } else {
      reader_.fail(*content, "page takes a label or an array of lines");
    }
  }
  // A prompt takes row 24 away from the text. Starting at row 3, 21 lines end on row 3 + 21 - 1 =
  // 23 and fit either way; 22 lines fit only when the prompt is empty.
  const int last_row = page.prompt.empty() ? 24 : 23;
  // Counted after folding to the page width, so one long line can use several rows. page.lines
  // itself stays unfolded.
  const int shown = static_cast<int>(fold_lines(page.lines, columns - 2).size());
  if (page.row + shown - 1 > last_row)
    reader_.fail(key_line(table, "page"), "the page's " + std::to_string(shown) +
                                              " lines from row " + std::to_string(page.row) +
                                              " run past row " + std::to_string(last_row));

  if (const auto face = reader_.integer(table, "face", 1, 2)) page.face = static_cast<int>(*face);
  if (const auto at = reader_.place(table, "face_at")) page.face_at = *at;
  // The script gives the picture's name without its extension; ".scr" is added here, and this full
  // name is the one the picture is recorded under.
  if (const auto name = reader_.text(table, "picture")) {
    if (auto picture = read_picture(key_line(table, "picture"), *name + ".scr", max_picture_bytes,
                                    "the picture's"))
      page.picture = std::move(*picture);
  }
  if (const auto at = reader_.place(table, "picture_at")) page.picture_at = *at;
  // Reported per key, so a text page with both face and picture gets two problems, each at its own
  // line.
  if (!graphics) {
    for (const std::string_view key : {"face", "face_at", "picture", "picture_at"})
      if (table.contains(key))
        reader_.fail(key_line(table, key), std::string(key) + " needs screen = \"graphics\"");
  }
  // The first four bytes hold width and height, low byte first, with the width stored doubled.
  // Bytes 64 and 1 make 320, so the picture is 160 pixels wide and fits with x up to 160. The size
  // test keeps a shorter file from being read past its end.
  if (!page.picture.empty() && page.picture.size() >= 4) {
    const int width = (page.picture[0] | (page.picture[1] << 8)) / 2;
    const int height = page.picture[2] | (page.picture[3] << 8);
    if (page.picture_at.x + width > 320 || page.picture_at.y + height > 200)
      reader_.fail(key_line(table, "picture"),
                   "the picture (" + std::to_string(width) + "x" + std::to_string(height) +
                       ") does not fit the screen at (" + std::to_string(page.picture_at.x) + "," +
                       std::to_string(page.picture_at.y) + ")");
  }
}

// Joins with one space and drops the leading spaces of joined records, but keeps those of a
// paragraph's first record as its indent. "  One", "  two", "", "Three" become "  One two", "",
// "Three". Two blank records in a row stay two blank lines.
std::vector<std::string> Loader::paragraphs(const std::vector<std::string>& records) {
  std::vector<std::string> lines;
  bool open = false;  // the last line is a paragraph that the next record goes on
  for (const std::string& record : records) {
    const std::size_t start = record.find_first_not_of(' ');
    if (start == std::string::npos) {
      lines.emplace_back();
      open = false;
    } else if (open) {
      lines.back() += " " + record.substr(start);
    } else {
      lines.push_back(record);
      open = true;
    }
  }
  return lines;
}

// Returns an empty list both for a failed lookup and for a block whose first record starts with
// ">"; the failure cases in which a problem is added are told apart by that problem alone.
std::vector<std::string> Loader::block_text(const toml::node& at, const std::string& label) {
  std::vector<std::string> lines;
  const auto first = record_of(at, label);
  if (!first) return lines;
  const auto& records = out_.lesson.records;
  // Record numbers count from 1, so n runs up to and including size() and the text is at n - 1.
  for (std::size_t n = *first; n <= records.size(); ++n) {
    const std::string& text = records[n - 1];
    if (!text.empty() && text[0] == '>') return lines;
    lines.push_back(trim_end(text));
  }
  reader_.fail(at, "the text block that " + in_quotes(label) +
                       " starts runs to the end of the lesson file without a \">\" record");
  // Without the closing record the rest of the lesson would pass for page text, so what was
  // gathered is dropped.
  lines.clear();
  return lines;
}

// --- Records -----------------------------------------------------------------

std::optional<std::size_t> Loader::record_of(const toml::node& node, const std::string& label) {
  // With no usable lesson a label can't be checked, so this returns without adding a problem of
  // its own.
  if (!lesson_ok_) return std::nullopt;
  if (out_.lesson.source_file.empty()) {
    reader_.fail(node, "the label " + in_quotes(label) +
                           " needs a lesson source (lesson_source = \"lesson.src\")");
    return std::nullopt;
  }
  const auto found = out_.lesson.labels.find(label);
  if (found == out_.lesson.labels.end()) {
    reader_.fail(node, "unknown label " + in_quotes(label) + ": " + out_.lesson.source_file +
                           " has no [" + label + "]");
    return std::nullopt;
  }
  // A label may be stored with a number past the last record, for instance 11 in a lesson of 10.
  // Callers index records with the result, so it must lie within 1 to size().
  if (found->second < 1 || found->second > out_.lesson.records.size()) {
    reader_.fail(node, "the label " + in_quotes(label) +
                           " stands after the last record; no record follows it");
    return std::nullopt;
  }
  return found->second;
}

std::optional<int> Loader::record(const toml::table& table, std::string_view key, bool before) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  std::optional<std::size_t> n;
  if (node->is_integer()) {
    // A number can already name the record wanted directly, so `before` is accepted with labels
    // alone.
    if (before) {
      reader_.fail(*node, std::string(key) + " takes a label");
      return std::nullopt;
    }
    const auto number = reader_.integer(*node, key, 1, 1000000);
    // The general range is checked even without a lesson; the comparison with the real record
    // count has to wait for one.
    if (!number || !lesson_ok_) return std::nullopt;
    if (static_cast<std::size_t>(*number) > out_.lesson.records.size()) {
      reader_.fail(*node, "record " + std::to_string(*number) +
                              " is out of range: " + out_.lesson.file + " has records 1 to " +
                              std::to_string(out_.lesson.records.size()));
      return std::nullopt;
    }
    return static_cast<int>(*number);
  }
  const auto label = reader_.text(*node, key);
  if (!label) return std::nullopt;
  if (!lesson_ok_) return std::nullopt;
  if (before) {
    // A label may stand after the last record here: the record before it is the last.
    if (out_.lesson.source_file.empty()) return record_of(*node, *label);
    // An unknown label is handed to record_of, which fails the same lookup and words the problem,
    // so both paths report it alike.
    const auto found = out_.lesson.labels.find(*label);
    if (found == out_.lesson.labels.end()) return record_of(*node, *label);
    // A label at record 1 would give record 0, which does not exist. A label at 11 in a lesson of
    // 10 records gives 10, though record_of would refuse it.
    if (found->second < 2) {
      reader_.fail(*node, "no record stands before the label " + in_quotes(*label));
      return std::nullopt;
    }
    return static_cast<int>(found->second - 1);
  }
  n = record_of(*node, *label);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace controller::script_loading
