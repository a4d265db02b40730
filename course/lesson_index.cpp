/*
 * Keeps the source line of each record and the record number of each label in a small text file.
 * The writer puts a stamp of the source and lesson file in its second line, and the reader accepts
 * the index only when that stamp equals the caller's. Both sides share one layout: heading, stamp
 * with two counts, one line number per record, one line per label, then "end".
 */
#include "course/lesson_index.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "course/course.h"

namespace controller {

namespace {

// An index with another first line is refused, so a change of the layout needs a change of this
// text.
constexpr std::string_view heading = "course lesson index 1";

}  // namespace

std::optional<LessonStamp> lesson_stamp(const std::filesystem::path& source,
                                        std::string_view lesson_file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  if (error) return std::nullopt;
  const auto time = std::filesystem::last_write_time(source, error);
  if (error) return std::nullopt;
  return LessonStamp{
      size, std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count(),
      course_hash(lesson_file)};
}

bool read_lesson_index(const std::filesystem::path& index, const LessonStamp& stamp,
                       LessonInfo& lesson) {
  std::ifstream in(index, std::ios::binary);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line) || line != heading) return false;
  LessonStamp kept;
  std::size_t lines = 0;
  std::size_t labels = 0;
  // The lesson's records must be loaded before the call, as their count is compared with the kept
  // one.
  if (!(in >> kept.source_size >> kept.source_time >> kept.lesson_hash >> lines >> labels) ||
      kept != stamp || lines != lesson.records.size())
    return false;
  // Both tables are filled as locals and moved into the lesson only after the last check.
  std::vector<std::size_t> source_lines(lines);
  for (std::size_t& number : source_lines)
    if (!(in >> number)) return false;
  std::map<std::string, std::size_t, std::less<>> found;
  // Without this skip, an index with no labels would give an empty line where "end" is expected.
  in.ignore(1);  // the line end
  for (std::size_t n = 0; n < labels; ++n) {
    std::size_t record = 0;
    // The name is the rest of the line, so it may hold blanks: "12 part two" is record 12, name
    // "part two".
    if (!(in >> record) || in.get() != ' ' || !std::getline(in, line) || record > lines)
      return false;
    found.emplace(line, record);
  }
  if (!std::getline(in, line) || line != "end") return false;
  lesson.source_lines = std::move(source_lines);
  lesson.labels = std::move(found);
  return true;
}

void write_lesson_index(const std::filesystem::path& index, const LessonStamp& stamp,
                        const LessonInfo& lesson) {
  for (const auto& [name, record] : lesson.labels)
    if (name.find('\n') != std::string::npos) return;  // not kept: it would not read back
  std::ostringstream out;
  out << heading << '\n'
      << stamp.source_size << ' ' << stamp.source_time << ' ' << stamp.lesson_hash << ' '
      << lesson.source_lines.size() << ' ' << lesson.labels.size() << '\n';
  for (const std::size_t number : lesson.source_lines) out << number << '\n';
  for (const auto& [name, record] : lesson.labels) out << record << ' ' << name << '\n';
  out << "end\n";
  std::error_code error;
  std::filesystem::create_directories(index.parent_path(), error);
  const std::filesystem::path temporary =
      index.string() + ".tmp-" + std::to_string(static_cast<long>(getpid()));
  {
    // The inner block closes the file before it is renamed.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  // The temporary file is in the index's own directory, so the rename stays within one file
  // system.
  std::filesystem::rename(temporary, index, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace controller
