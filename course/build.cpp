/*
 * Turns an author's course folder into a finished one in a separate output folder. The build
 * copies course.toml and the key scripts, then handles the lesson, then the pictures. For the
 * lesson and for PNGs, the built file's age is judged inside the course folder, not in the output,
 * so an up-to-date built file there is copied and a missing or stale one is made afresh into the
 * output. The course folder itself is only read. Failures surface as exceptions, so an interrupted
 * build can leave the output partly filled.
 */
#include "course/build.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "course/files.h"
#include "course/lesson_info.h"
#include "course/lesson_source.h"
#include "course/palette.h"
#include "course/picture_file.h"
#include "course/picture_png.h"

namespace authoring {

namespace {

namespace fs = std::filesystem;

// A PNG or a built file of a course is read whole; none comes near this.
constexpr std::size_t max_file_bytes = 16 * 1024 * 1024;

// A path of the script, relative to the course folder and inside it.
fs::path inside(const std::string& name, const char* key) {
  // Normalising first folds away inner steps: "a/../b" becomes "b" and passes, while "a/../../b"
  // becomes "../b" and is refused. The empty test must precede the look at the first element.
  const fs::path path = fs::path(name).lexically_normal();
  if (path.empty() || path.is_absolute() || *path.begin() == "..")
    throw std::runtime_error(std::string(key) + " = \"" + name +
                             "\": a built course keeps its files inside its folder; give a path "
                             "inside the course folder");
  return path;
}

void make_folder(const fs::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here, so callers ask for one without checking.
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("cannot make the folder " + folder.string() + ": " + error.message());
}

void copy_whole(const fs::path& from, const fs::path& to) {
  write_output_file(to, read_input_file(from, max_file_bytes));
}

// Whether the built file must be made from its source: it is not there, or
// older than the source.
bool to_make(const fs::path& source, const fs::path& built) {
  std::error_code error;
  // A failed existence check also counts as not there, so the file is made.
  return !fs::exists(built, error) || controller::newer_than(source, built);
}

}  // namespace

std::string picture_file_name(const fs::path& pictures, const std::string& png) {
  std::error_code error;
  if (const fs::path names = pictures / "picture-names.txt"; fs::is_regular_file(names, error)) {
    std::istringstream lines(read_input_file(names, max_file_bytes));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string from;
      std::string picture;
      // The first matching line wins. Names are split at white space, so a name containing a space
      // cannot be matched, and a line with fewer than two words is passed over.
      if (words >> from >> picture && !from.starts_with('#') && from == png) return picture;
    }
  }
  // The name must end in a four-character extension, which build_course ensures by passing only
  // .png files. "map.pic.png" gives "map.pic"; "map.png" leaves "map", which has no dot and
  // becomes "map.scr".
  std::string stem = png.substr(0, png.size() - 4);
  return stem.find('.') == std::string::npos ? stem + ".scr" : stem;
}

void build_course(const fs::path& course_dir, const controller::CheckedScript& checked,
                  const fs::path& output) {
  make_folder(output);
  copy_whole(course_dir / "course.toml", output / "course.toml");
  std::error_code error;
  // If the folder cannot be opened, the loop has nothing to visit and the error is reported after
  // it.
  for (const fs::directory_entry& entry : fs::directory_iterator(course_dir, error))
    if (entry.path().extension() == ".keys" && entry.is_regular_file(error))
      copy_whole(entry.path(), output / entry.path().filename());
  if (error)
    throw std::runtime_error("cannot read the folder " + course_dir.string() + ": " +
                             error.message());

  const fs::path lesson = inside(checked.lesson_name, "lesson");
  // The lesson may lie in a subfolder, which must exist before the file is written.
  make_folder((output / lesson).parent_path());
  if (!checked.lesson_source_name.empty()) {
    const fs::path source = inside(checked.lesson_source_name, "lesson_source");
    make_folder((output / source).parent_path());
    // The source goes along with the lesson whether or not the lesson has to be made.
    copy_whole(course_dir / source, output / source);
    if (to_make(course_dir / source, course_dir / lesson)) {
      write_output_file(output / lesson, read_lesson_source(course_dir / source).lesson_file());
    } else {
      copy_whole(course_dir / lesson, output / lesson);
    }
  } else {
    copy_whole(course_dir / lesson, output / lesson);
  }

  const fs::path pictures = inside(checked.pictures_name, "pictures");
  const fs::path from = course_dir / pictures;
  // A course without a picture folder is complete at this point.
  if (!fs::is_directory(from, error)) return;
  make_folder(output / pictures);
  // Built picture files first, then what the PNGs make, so that a PNG newer
  // than its picture file replaces the copy.
  std::vector<fs::path> pngs;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
    const std::string name = entry.path().filename().string();
    // The name list is needed only while building, so it stays out of the output, as do hidden
    // files.
    if (!entry.is_regular_file(error) || name.starts_with('.') || name == "picture-names.txt")
      continue;
    if (entry.path().extension() == ".png")
      pngs.push_back(entry.path());
    else
      copy_whole(entry.path(), output / pictures / name);
  }
  if (error)
    throw std::runtime_error("cannot read the folder " + from.string() + ": " + error.message());
  for (const fs::path& png : pngs) {
    const std::string name = picture_file_name(from, png.filename().string());
    // A name from the list could point into another folder or be hidden; such a PNG is skipped
    // without an error.
    if (name.empty() || name.find('/') != std::string::npos || name.starts_with('.')) continue;
    // When the picture file is current, the copy made in the first loop stands.
    if (!to_make(png, from / name)) continue;
    try {
      const ColourPicture picture =
          picture_from_png(read_input_file(png, max_file_bytes), screen_palette(1, 0));
      write_output_file(output / pictures / name, encode_picture(picture, false));
    } catch (const std::exception& problem) {
      // Reading, converting and writing all fail through here, so the message tells which PNG was
      // at work.
      throw std::runtime_error(png.string() + ": " + problem.what());
    }
  }
}

fs::path cache_folder(const fs::path& course_dir) {
  fs::path cache;
  // Only an absolute path counts; an unset, empty or relative value falls through to HOME.
  if (const char* home = std::getenv("XDG_CACHE_HOME"); home && *home == '/') {
    cache = home;
  } else if (const char* user_home = std::getenv("HOME"); user_home && *user_home == '/') {
    cache = fs::path(user_home) / ".cache";
  } else {
    throw std::runtime_error("no cache folder (XDG_CACHE_HOME or HOME) for the built course");
  }
  fs::path folder = fs::absolute(course_dir).lexically_normal();
  // A trailing slash leaves an empty last element. Dropping it gives "/a/intro/" and "/a/intro"
  // the same name and hash, hence one cache folder.
  if (folder.filename().empty()) folder = folder.parent_path();
  // Sixteen hex digits, zero-padded, and the closing null.
  char hash[17] = {};
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(controller::course_hash(folder.string())));
  // The hash of the full path keeps apart course folders that share a last name.
  return cache / "course" / "built" / (folder.filename().string() + "-" + hash);
}

}  // namespace authoring
