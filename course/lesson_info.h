// The lesson file and its source as the checks read them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "course/script.h"
#include "course/script_reader.h"

namespace controller {

// Reads the lesson file (and the source, when the script names one) into
// `lesson`; every problem goes to the reader, at the lines of the script's
// keys. False when the lesson file cannot be used at all. With
// BuiltFiles::from_sources a lesson file that is missing, or older than its
// source, is taken as the source builds it, and `used` says so.
bool read_lesson(const std::filesystem::path& course_dir, const std::string& lesson_name,
                 std::size_t lesson_line, const std::optional<std::string>& source_name,
                 std::size_t source_line, BuiltFiles built, ScriptReader& reader,
                 LessonInfo& lesson, std::vector<FromSource>& used);

// Whether `source` was changed after `built` was written (false when either
// is not there).
bool newer_than(const std::filesystem::path& source, const std::filesystem::path& built);

}  // namespace controller
