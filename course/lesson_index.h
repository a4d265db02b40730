// What a check of a lesson source found, kept between runs: where each
// record and label of its lesson file stands in the source. A course taken
// again whose lesson file is as it was checked, and whose source has not
// changed since, is taken with the kept labels instead of reading the whole
// source again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "course/script.h"

namespace controller {

// The source's size and change time, and the lesson file's hash: what the
// kept labels belong to.
struct LessonStamp {
  std::uintmax_t source_size = 0;
  std::int64_t source_time = 0;  // nanoseconds of its last write time
  std::uint64_t lesson_hash = 0;
  bool operator==(const LessonStamp&) const = default;
};

// The stamp of `source` with the lesson file's bytes; nothing when the
// source cannot be looked at.
std::optional<LessonStamp> lesson_stamp(const std::filesystem::path& source,
                                        std::string_view lesson_file);

// The kept source lines and labels into `lesson` when `index` holds them for
// `stamp`; false (and `lesson` as it was) for a missing, other or damaged
// index.
bool read_lesson_index(const std::filesystem::path& index, const LessonStamp& stamp,
                       LessonInfo& lesson);

// Keeps `lesson`'s source lines and labels for `stamp`, replacing the file
// whole; a cache, so a failure only means the next run reads the source.
void write_lesson_index(const std::filesystem::path& index, const LessonStamp& stamp,
                        const LessonInfo& lesson);

}  // namespace controller
