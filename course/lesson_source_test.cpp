// The lesson source: records, labels and lines, the refusals with their
// places, and the round trip through a lesson file.
#include "course/lesson_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

using authoring::format_lesson_source;
using authoring::LessonSource;
using authoring::parse_lesson_source;
using authoring::SourceError;

// The padding of a record as the parser makes it. resize would also cut a longer text to 40 bytes,
// so callers pass at most 40.
std::string padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

TEST(LessonSource, RecordsLabelsCommentsAndEscapes) {
  const LessonSource source = parse_lesson_source(
      "# the opening\r\n"
      "[intro]\n"
      "Good morning, &2.\r\n"
      "\n"
      "[quiz]\n"
      "[quiz.first]\n"
      "\\[not a label]\n"
      "\\# not a comment\n"
      "\\\\one backslash\n"
      "a \\ in the middle stays\n"
      "┌──┐ é ☺ σ\n"
      ">",
      "demo.src");
  // The comment and the three label lines leave no record, so twelve lines give eight records. The
  // drawn characters appear here as their single code page 437 bytes.
  const std::vector<std::string> expected{
      padded("Good morning, &2."),
      padded(""),
      padded("[not a label]"),
      padded("# not a comment"),
      padded("\\one backslash"),
      padded("a \\ in the middle stays"),
      padded("\xDA\xC4\xC4\xBF \x82 \x01 \xE5"),
      padded(">"),
  };
  EXPECT_EQ(source.records, expected);
  EXPECT_EQ(source.lines, (std::vector<std::size_t>{3, 4, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(source.record_of("intro"), 1u);
  EXPECT_EQ(source.record_of("quiz"), 3u);
  EXPECT_EQ(source.record_of("quiz.first"), 3u);
  EXPECT_EQ(source.record_of("nothing"), 0u);
  EXPECT_EQ(source.label_lines.at("quiz.first"), 6u);
  EXPECT_EQ(source.line_of(8), 12u);
  // Record 9 is the first one past the end; 0 cannot be mistaken for a place, as lines count from
  // 1.
  EXPECT_EQ(source.line_of(9), 0u);
  EXPECT_EQ(source.lesson_file().size(), 8u * 40);
  EXPECT_EQ(source.lesson_file().substr(40, 40), padded(""));
  EXPECT_EQ(source.problem_at(2, 0, "x").text(), "demo.src:4: x");
}

TEST(LessonSource, EmptyTextAndLineEnds) {
  EXPECT_TRUE(parse_lesson_source("", "a").records.empty());
  // A final line end makes no record; a blank line before it does.
  EXPECT_EQ(parse_lesson_source("x\n", "a").records.size(), 1u);
  // The first line end closes "x"; the second closes an empty line, which is a record of blanks.
  EXPECT_EQ(parse_lesson_source("x\n\n", "a").records.size(), 2u);
  // The UTF-8 byte order mark has to be dropped before the line is judged, or the line would not
  // begin with "[" and would define no label.
  EXPECT_EQ(parse_lesson_source("\xEF\xBB\xBF[a]\nx", "a").record_of("a"), 1u);
  // Exactly 40 characters fit, whatever their UTF-8 length.
  EXPECT_EQ(parse_lesson_source(std::string(40, 'x'), "a").records[0], std::string(40, 'x'));
  // Each of these characters takes three bytes in UTF-8, so the line is 120 bytes long and still
  // exactly one full record.
  std::string boxes;
  for (int i = 0; i < 40; ++i) boxes += "═";
  EXPECT_EQ(parse_lesson_source(boxes, "a").records[0], std::string(40, '\xCD'));
}

TEST(LessonSource, RefusalsNameFileLineAndColumn) {
  struct Case {
    std::string text;
    std::string problem;  // the start of the first problem's text
  };
  // Columns count from 1, and a line that is too long is reported at its first character too many.
  // The escaping "\" fills a column but is not part of the record, so the same 41 characters are
  // refused at column 42 instead of 41.
  const std::vector<Case> cases{
      {"ok\n" + std::string(41, 'x'), "f.src:2:41: the line is longer than 40 characters"},
      {"\\" + std::string(41, 'x'), "f.src:1:42: the line is longer than 40"},
      {"price in €", "f.src:1:10: the character \"€\" (U+20AC) has no code in code page 437"},
      {"tab\there", "f.src:1:4: a control character (U+0009)"},
      {"bad \xFF byte", "f.src:1:5: the line is not UTF-8"},
      {"overlong \xC0\xAF", "f.src:1:10: the line is not UTF-8"},
      {"cut \xE2\x94", "f.src:1:5: the line is not UTF-8"},
      {"x\n[a]\ny\n[a]\nz", "f.src:4:1: the label [a] is defined twice (first on line 2)"},
      {"[a b]\nx", "f.src:1:3: a label's name is letters"},
      {"[]\nx", "f.src:1:2: the label has no name"},
      {"[open\nx", "f.src:1:1: a line that begins with \"[\" is a label"},
      {"[a] \nx", "f.src:1:4: nothing may follow a label"},
      {"x\n[end]\n# nothing after it", "f.src:2:1: the label [end] names no record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_lesson_source(c.text, "f.src");
      // Reached only when the parser throws nothing; without it an accepted text would pass the
      // test.
      ADD_FAILURE() << "accepted";
    } catch (const SourceError& error) {
      // ASSERT leaves the test here, so that problems()[0] is not read from an empty list.
      ASSERT_FALSE(error.problems().empty());
      // rfind with position 0 can match only at the start, so a result of 0 means that the message
      // begins with the expected text.
      EXPECT_EQ(error.problems()[0].text().rfind(c.problem, 0), 0u) << error.problems()[0].text();
    }
  }
}

TEST(LessonSource, EveryProblemOfAFileIsReported) {
  try {
    parse_lesson_source(std::string(41, 'x') + "\nfine\n€\n[fine]\n[fine]\nlast", "f.src");
    ADD_FAILURE() << "accepted";
  } catch (const SourceError& error) {
    ASSERT_EQ(error.problems().size(), 3u) << error.what();
    EXPECT_EQ(error.problems()[0].line, 1u);
    EXPECT_EQ(error.problems()[1].line, 3u);
    EXPECT_EQ(error.problems()[2].line, 5u);
    // The second problem must start right after the first line break of what(), so the message
    // gives each problem its own line.
    EXPECT_EQ(std::string(error.what()).find("f.src:3:1:"),
              std::string(error.what()).find('\n') + 1);
  }
}

TEST(LessonSource, RoundTripOfEveryCode) {
  // Every code but 0, in records that begin with each of the characters the
  // source escapes.
  std::string lesson;
  // Records start at codes 1, 40, 79 and so on to 235, with at most 39 codes each, so each ends in
  // at least one blank that is dropped and must be padded again. Code 10 is in the first record
  // and must not come out as a line end.
  for (int code = 1; code < 256; code += 39) {
    std::string record;
    for (int c = code; c < code + 39 && c < 256; ++c) record += static_cast<char>(c);
    lesson += padded(record);
  }
  // The last record has 39 blanks before its "x": only trailing blanks may be dropped, never
  // leading ones.
  lesson += padded("[label-like]") + padded("#comment-like") + padded("\\") + padded("") +
            padded(std::string(39, ' ') + "x");
  const std::string source = format_lesson_source(lesson);
  EXPECT_EQ(parse_lesson_source(source, "round").lesson_file(), lesson);
  // And the other way: a source in its own form comes back as it was.
  const std::string text = "first\n\\[x]\n\\#y\n\\\\z\n\n┤ ü\n";
  EXPECT_EQ(format_lesson_source(parse_lesson_source(text, "round").lesson_file()), text);
}

TEST(LessonSource, FormatRefusesWhatASourceCannotHold) {
  // 41 bytes are not a whole number of records.
  EXPECT_THROW(format_lesson_source(std::string(41, 'x')), std::runtime_error);
  // The count constructor is needed for the zero byte, as a literal "\0" would convert to an empty
  // string and leave a valid blank record.
  EXPECT_THROW(format_lesson_source(padded("ok") + padded(std::string(1, '\0'))),
               std::runtime_error);
}

}  // namespace
