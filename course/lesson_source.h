// The lesson source: the readable UTF-8 text an author writes, one record a
// line, which becomes the fixed-record code page 437 lesson file.
//
//   [name]     a label: names the number of the record that follows it
//   # ...      a comment
//   \[...      a record that begins with "[", "#" or "\" (the first "\" of
//              a line is dropped)
//   anything   one record: mapped to code page 437, padded with blanks to
//              40 bytes; an empty line is a record of 40 blanks
//
// Records are numbered from 1 in file order. Lines end with LF or CRLF; the
// last line end may be missing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "course/source_problem.h"

namespace authoring {

inline constexpr std::size_t record_size = 40;
// A lesson source larger than this is refused before it is read.
inline constexpr std::size_t max_lesson_source_bytes = 16 * 1024 * 1024;

struct LessonSource {
  std::string file;                  // the name messages give the source
  std::vector<std::string> records;  // record n is records[n - 1]: 40 code page 437 bytes
  std::vector<std::size_t> lines;    // the source line of record n is lines[n - 1]
  std::map<std::string, std::size_t, std::less<>> labels;       // name -> record number
  std::map<std::string, std::size_t, std::less<>> label_lines;  // name -> line of its [name]

  // The source line of record n (from 1); 0 for a record that is not there.
  std::size_t line_of(std::size_t record) const;
  // The record number a label names; 0 for an unknown label.
  std::size_t record_of(std::string_view label) const;
  // A problem at the line of record n.
  SourceProblem problem_at(std::size_t record, std::size_t column, std::string reason) const;
  // The lesson file: record n at bytes 40(n-1) to 40n-1.
  std::string lesson_file() const;
};

// Reads a lesson source from its text; `file` names it in the problems.
// Every problem of the text is collected and thrown as one SourceError.
LessonSource parse_lesson_source(std::string_view text, const std::string& file);

// The same from a file (a regular file of at most max_lesson_source_bytes);
// a file that cannot be read throws std::runtime_error.
LessonSource read_lesson_source(const std::filesystem::path& path);

// The source of the records of a lesson file (a multiple of 40 bytes): one
// line each, trailing blanks dropped, "\" in front where a record begins with
// "[", "#" or "\". parse_lesson_source of the result gives the same records.
// A record with a byte the source cannot show (code 0) throws
// std::runtime_error naming the record.
std::string format_lesson_source(std::string_view lesson_file);

}  // namespace authoring
