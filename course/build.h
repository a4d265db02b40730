// Building a course folder: the course as it ships (course.toml, the lesson
// file, the picture files, the key scripts) from the folder an author writes
// (course.toml, the lesson source, PNG pictures), where every built file
// that is missing or older than its source is made from the source and
// every other file is copied.
#pragma once

#include <filesystem>
#include <string>

#include "course/script.h"

namespace authoring {

// The picture file a PNG of the picture folder becomes: the name that
// picture-names.txt ("PNG PICTURE" lines) gives it, else NAME.EXT for
// NAME.EXT.png and NAME.scr for NAME.png.
std::string picture_file_name(const std::filesystem::path& pictures, const std::string& png);

// Writes the built course into `output` (made when it is not there; files of
// the same names are replaced, each as a whole). `checked` is the course
// checked with BuiltFiles::from_sources. A path of the script that leaves
// the course folder, or a file that cannot be read, made or written, throws
// std::runtime_error naming it.
void build_course(const std::filesystem::path& course_dir, const controller::CheckedScript& checked,
                  const std::filesystem::path& output);

// The folder of the user's cache where `course` keeps the built form of the
// course folder `course_dir`: $XDG_CACHE_HOME/course/built/NAME-HASH
// (default ~/.cache), one for each course folder. Throws std::runtime_error
// when there is no cache folder (neither XDG_CACHE_HOME nor HOME).
std::filesystem::path cache_folder(const std::filesystem::path& course_dir);

}  // namespace authoring
