/*
 * Loads a lesson's records, either from the lesson file on disk or by building them in memory from
 * its source. When building from sources is allowed, a source newer than the file is used first,
 * and a missing file also falls back to its source. Otherwise the file's bytes are taken and then
 * compared with what the named source builds. Wherever a source is read, it also supplies the
 * source lines and labels, and problems go to the script reader.
 */
#include "course/lesson_info.h"

#include <algorithm>
#include <optional>

#include "course/lesson_source.h"
#include "platform/file_read.h"

namespace controller {

namespace {

// No lesson file of a course comes near this; a larger file is refused
// before it is read.
constexpr std::uintmax_t max_lesson_bytes = 16 * 1024 * 1024;
// Records follow each other with no separator, so record 3 starts at byte 80.
constexpr std::size_t record = 40;

// The records of the bytes of a lesson file.
void keep_records(const std::string& file, LessonInfo& lesson) {
  // A remainder would come through as a shorter last record, so bytes from disk are checked for
  // whole records before they get here.
  for (std::size_t at = 0; at < file.size(); at += record)
    lesson.records.push_back(file.substr(at, record));
}

// Reads the lesson source into `lesson` (where its records and labels stand);
// the lesson file it builds, or nothing when it has problems.
std::optional<std::string> read_source(const std::filesystem::path& source_path,
                                       std::size_t source_line, ScriptReader& reader,
                                       LessonInfo& lesson) {
  // Set before the parse, so the path is there even when the parse fails.
  lesson.source_file = source_path.string();
  try {
    const authoring::LessonSource source = authoring::read_lesson_source(source_path);
    lesson.source_lines = source.lines;
    for (const auto& [name, number] : source.labels) lesson.labels.emplace(name, number);
    return source.lesson_file();
  } catch (const authoring::SourceError& problem) {
    // These problems carry their own place in the source and are reported there; other failures
    // have none and go to the script line given by the caller.
    for (const authoring::SourceProblem& p : problem.problems())
      reader.fail_in(p.file, p.line, p.reason, p.column);
    lesson.source_broken = true;
  } catch (const std::exception& problem) {
    reader.fail(source_line, problem.what());
  }
  return std::nullopt;
}

}  // namespace

bool newer_than(const std::filesystem::path& source, const std::filesystem::path& built) {
  std::error_code error;
  const auto source_time = std::filesystem::last_write_time(source, error);
  if (error) return false;
  const auto built_time = std::filesystem::last_write_time(built, error);
  // Equal times do not count as newer, so such a lesson file is still read from disk.
  return !error && source_time > built_time;
}

bool read_lesson(const std::filesystem::path& course_dir, const std::string& lesson_name,
                 std::size_t lesson_line, const std::optional<std::string>& source_name,
                 std::size_t source_line, BuiltFiles built, ScriptReader& reader,
                 LessonInfo& lesson, std::vector<FromSource>& used) {
  const std::filesystem::path path = course_dir / lesson_name;
  lesson.file = path.string();
  std::string file;
  // A lesson file older than its source is built afresh from the source.
  if (built == BuiltFiles::from_sources && source_name &&
      newer_than(course_dir / *source_name, path)) {
    const std::optional<std::string> from_source =
        read_source(course_dir / *source_name, source_line, reader, lesson);
    // A source with problems ends the read; the older file on disk is not used in its place.
    if (!from_source) return false;
    keep_records(*from_source, lesson);
    // The flag is true for a lesson file older than its source and false, further down, for a
    // missing one.
    used.push_back({lesson.file, lesson.source_file, true});
    return true;
  }
  try {
    file = platform::read_regular_file(path, max_lesson_bytes);
  } catch (const platform::FileReadError& problem) {
    using Kind = platform::FileReadError::Kind;
    // With an error code, a source that cannot be looked at counts as absent, and the missing
    // lesson file is reported instead of an exception leaving this handler.
    std::error_code error;
    if (problem.kind() == Kind::missing) {
      // A course's sources before a build: the lesson file as its source builds it.
      if (built == BuiltFiles::from_sources && source_name &&
          std::filesystem::exists(course_dir / *source_name, error)) {
        const std::optional<std::string> from_source =
            read_source(course_dir / *source_name, source_line, reader, lesson);
        if (!from_source) return false;
        keep_records(*from_source, lesson);
        used.push_back({lesson.file, lesson.source_file, false});
        return true;
      }
      reader.fail(lesson_line,
                  "the lesson file " + lesson.file + " is not there" +
                      (source_name ? "; build it with: course lesson build " +
                                         (course_dir / *source_name).string() + " " + lesson.file
                                   : std::string()));
    } else if (problem.kind() == Kind::too_large) {
      reader.fail(lesson_line, "the lesson file " + lesson.file + " is larger than 16 MiB");
    } else {
      reader.fail(lesson_line, "cannot read the lesson file " + std::string(problem.what()));
    }
    return false;
  }
  // An empty file passes this test and gives a lesson with no records.
  if (file.size() % record != 0) {
    reader.fail(lesson_line, "the lesson file " + lesson.file +
                                 " is not a lesson file: its size is not a whole number of "
                                 "40-byte records");
    return false;
  }
  // If the source turns out to differ, the records stay those on disk, while the lines and labels
  // are the source's.
  keep_records(file, lesson);

  if (!source_name) return true;
  const std::optional<std::string> from_source =
      read_source(course_dir / *source_name, source_line, reader, lesson);
  // Without the source's labels every label of the script would be unknown.
  if (!from_source) return false;
  if (*from_source != file) {
    const std::string& built_file = *from_source;
    // Counts the equal records from the front: files that first differ at byte 85 stop at n = 2
    // and are reported as record 3. When one file is the start of the other, the loop ends with
    // the shorter one, and the record after it is named.
    std::size_t n = 0;
    while (n * record < std::min(built_file.size(), file.size()) &&
           built_file.compare(n * record, record, file, n * record, record) == 0)
      ++n;
    reader.fail(lesson_line, lesson.file + " is not built from " + lesson.source_file +
                                 " (record " + std::to_string(n + 1) +
                                 " differs); build it with: course lesson build " +
                                 lesson.source_file + " " + lesson.file);
  }
  // A mismatch has been reported by now but still returns true, since the records and labels are
  // loaded and can be checked further.
  return true;
}

}  // namespace controller
