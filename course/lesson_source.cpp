/*
 * Turns a UTF-8 lesson source into fixed-size records in code page 437, and turns such records
 * back into source text. The text is cut into lines that go to a parser in order, each being a
 * comment, a label or a record. Labels wait until the next record is stored and then take its
 * number, counted from 1. Problems are gathered over the whole text and thrown together at the
 * end, so a source is returned only when there are none. The way back writes records only, without
 * labels or comments.
 */
#include "course/lesson_source.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "course/files.h"
#include "platform/cp437.h"

namespace authoring {

namespace {

bool label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Pads to at least four hex digits: a tab is shown as U+0009.
std::string code_point_name(char32_t c) {
  char hex[16] = {};
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return hex;
}

// One character of UTF-8 text at `at`: the code point and its length in
// bytes, or nullopt for bytes that are not UTF-8.
struct Decoded {
  char32_t c = 0;
  std::size_t length = 0;
};

// The lead byte gives the length and the top bits, and each following byte adds six bits: C3 A9
// gives 3, then 3 * 64 + 41 = 233 (U+00E9). The caller must pass a position inside the text.
std::optional<Decoded> decode(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  Decoded out;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused.
  char32_t least = 0;
  if (lead < 0x80) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    out = {static_cast<char32_t>(lead & 0x1F), 2};
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    out = {static_cast<char32_t>(lead & 0x0F), 3};
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    out = {static_cast<char32_t>(lead & 0x07), 4};
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  // Must come before the loop, which would otherwise read past the end of a character cut short.
  if (at + out.length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < out.length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    out.c = (out.c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if (out.c < least || out.c > 0x10FFFF || (out.c >= 0xD800 && out.c <= 0xDFFF))
    return std::nullopt;
  return out;
}

// Holds the state for one source: call line() for each line in order, then finish() once, as it
// moves the results out.
class Parser {
 public:
  explicit Parser(const std::string& file) { source_.file = file; }

  // The marks count only as the first character. A leading backslash is dropped and makes the rest
  // a record, so "\[x" is the text "[x" and "\\x" is "\x". An empty line is a record too.
  void line(std::string_view text, std::size_t number) {
    if (text.starts_with('#')) return;
    if (text.starts_with('[')) return label(text, number);
    std::size_t column = 1;
    if (text.starts_with('\\')) {
      text.remove_prefix(1);
      // Keeps reported columns those of the source line, where the text now starts one further on.
      column = 2;
    }
    record(text, number, column);
  }

  LessonSource finish() {
    for (const auto& [name, line] : pending_)
      problem(line, 1, "the label [" + name + "] names no record: no record follows it");
    if (!problems_.empty()) throw SourceError(std::move(problems_));
    return std::move(source_);
  }

 private:
  void problem(std::size_t line, std::size_t column, std::string reason) {
    problems_.push_back({source_.file, line, column, std::move(reason)});
  }

  void label(std::string_view text, std::size_t number) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      problem(number, 1,
              "a line that begins with \"[\" is a label [name]; write \"\\[\" for a record that "
              "begins with \"[\"");
      return;
    }
    const std::string_view name = text.substr(1, close - 1);
    if (name.empty()) {
      problem(number, 2, "the label has no name");
      return;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (!label_character(name[i])) {
        // The name starts in column 2, so index 0 is column 2: in "[a b]" the blank has index 1
        // and is reported at column 3.
        problem(number, i + 2,
                "a label's name is letters, digits, \"_\", \"-\" and \".\"; write \"\\[\" for a "
                "record that begins with \"[\"");
        return;
      }
    }
    if (close + 1 != text.size()) {
      problem(number, close + 2, "nothing may follow a label on its line");
      return;
    }
    const auto defined = source_.label_lines.find(name);
    if (defined != source_.label_lines.end()) {
      problem(number, 1,
              "the label [" + std::string(name) + "] is defined twice (first on line " +
                  std::to_string(defined->second) + ")");
      return;
    }
    // Entered at once, so a second definition is caught even before a record follows; the record
    // number is added only when that record is stored.
    source_.label_lines.emplace(name, number);
    pending_.emplace_back(std::string(name), number);
  }

  // `first_column` is the column of text[0] in the source line.
  void record(std::string_view text, std::size_t number, std::size_t first_column) {
    std::string bytes;
    std::size_t column = first_column;
    // The column moves by one per character while the position moves by its bytes, so a two-byte
    // letter still counts as one column.
    for (std::size_t at = 0; at < text.size(); ++column) {
      const auto decoded = decode(text, at);
      if (!decoded) {
        // A bad line stores no record, which would shift the numbers of later ones; the noted
        // problem keeps such a result from being returned.
        problem(number, column, "the line is not UTF-8 text (a byte that starts no character)");
        return;
      }
      at += decoded->length;
      const char32_t c = decoded->c;
      if (c < 32 || c == 127) {
        problem(number, column,
                "a control character (" + code_point_name(c) +
                    ") is not text; write the character code page 437 shows for it");
        return;
      }
      const auto code = platform::unicode_to_cp437(c);
      if (!code) {
        std::string shown;
        platform::append_utf8(shown, c);
        problem(number, column,
                "the character \"" + shown + "\" (" + code_point_name(c) +
                    ") has no code in code page 437");
        return;
      }
      // Tested before the character is added, so a full record passes and the column named is that
      // of the first character too many.
      if (bytes.size() == record_size) {
        problem(number, column,
                "the line is longer than " + std::to_string(record_size) +
                    " characters (a record holds " + std::to_string(record_size) + ")");
        return;
      }
      bytes += static_cast<char>(*code);
    }
    // Short lines are filled with blanks, which keeps every stored record the same size.
    bytes.resize(record_size, ' ');
    source_.records.push_back(std::move(bytes));
    source_.lines.push_back(number);
    // The record is already stored, so the size is its number counted from 1; several labels in a
    // row all get the same record.
    for (const auto& [name, line] : pending_) source_.labels.emplace(name, source_.records.size());
    pending_.clear();
  }

  LessonSource source_;
  std::vector<std::pair<std::string, std::size_t>> pending_;  // labels waiting for their record
  std::vector<SourceProblem> problems_;
};

}  // namespace

// Gives 0 for a record number out of range, as source lines count from 1.
std::size_t LessonSource::line_of(std::size_t record) const {
  return record >= 1 && record <= lines.size() ? lines[record - 1] : 0;
}

// Gives 0 for an unknown label, which no record number can be.
std::size_t LessonSource::record_of(std::string_view label) const {
  const auto found = labels.find(label);
  return found == labels.end() ? 0 : found->second;
}

SourceProblem LessonSource::problem_at(std::size_t record, std::size_t column,
                                       std::string reason) const {
  return {file, line_of(record), column, std::move(reason)};
}

// Joins the records with no separator, so a record's place follows from its number only while all
// have the full size.
std::string LessonSource::lesson_file() const {
  std::string out;
  out.reserve(records.size() * record_size);
  for (const std::string& record : records) out += record;
  return out;
}

LessonSource parse_lesson_source(std::string_view text, const std::string& file) {
  // A byte order mark some editors put in front is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Parser parser(file);
  std::size_t number = 0;
  // A line end at the very end starts no further line: "a\n" is one line, "a\n\n" is two, the
  // second empty.
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A carriage return left here would be refused as a control character.
    if (line.ends_with('\r')) line.remove_suffix(1);
    parser.line(line, number);
  }
  return parser.finish();
}

LessonSource read_lesson_source(const std::filesystem::path& path) {
  return parse_lesson_source(read_input_file(path, max_lesson_source_bytes), path.string());
}

std::string format_lesson_source(std::string_view lesson_file) {
  if (lesson_file.size() % record_size != 0)
    throw std::runtime_error("a lesson file is records of " + std::to_string(record_size) +
                             " bytes; this one has " + std::to_string(lesson_file.size()) +
                             " bytes");
  std::string out;
  for (std::size_t at = 0; at < lesson_file.size(); at += record_size) {
    std::string_view record = lesson_file.substr(at, record_size);
    const std::size_t number = at / record_size + 1;
    if (record.find('\0') != std::string_view::npos)
      throw std::runtime_error("record " + std::to_string(number) +
                               " holds code 0, which a lesson source cannot show");
    // Trailing blanks are dropped because the parser fills them in again; a record of blanks
    // becomes an empty line.
    const std::size_t last = record.find_last_not_of(' ');
    record = record.substr(0, last == std::string_view::npos ? 0 : last + 1);
    // Without the added backslash, the parser would read such a record as a label or a comment, or
    // drop its own first backslash.
    if (record.starts_with('[') || record.starts_with('#') || record.starts_with('\\')) out += '\\';
    out += platform::cp437_to_utf8(record);
    out += '\n';
  }
  return out;
}

}  // namespace authoring
