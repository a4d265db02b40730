/*
 * Gets a picture's bytes from its built file or, when building from sources is allowed, by
 * converting a PNG. read_picture is the entry point: it calls load_picture, which chooses between
 * file and PNG, and keeps a copy of what it accepts in pictures_read_. Along the way the picture's
 * size, any PNG used and any mapped colours are noted in out_ for later reports. Either route ends
 * in a check against the capacity the caller gives, and a refused picture comes back as nullopt
 * with a problem at the caller's line.
 */
#include "course/script_loader.h"

namespace controller::script_loading {

// --- Pictures ----------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> Loader::read_picture(std::size_t line,
                                                              const std::string& name,
                                                              std::size_t capacity,
                                                              const std::string& buffer) {
  std::optional<std::vector<std::uint8_t>> bytes = load_picture(line, name, capacity, buffer);
  // Stored under the name as the caller gave it, with any memory image header already removed.
  // Reading the same name again replaces the entry, so a picture used on several pages counts
  // once.
  if (bytes) pictures_read_.insert_or_assign(name, std::string(bytes->begin(), bytes->end()));
  return bytes;
}

std::optional<std::vector<std::uint8_t>> Loader::load_picture(std::size_t line,
                                                              const std::string& name,
                                                              std::size_t capacity,
                                                              const std::string& buffer) {
  const fs::path path = pictures_ / name;
  std::vector<std::uint8_t> bytes;
  // A picture file older than its PNG is converted afresh from the PNG.
  if (built_ == BuiltFiles::from_sources) {
    // This test comes before the built file is opened, because an outdated file would still read
    // without error and hide the newer PNG.
    if (const std::optional<fs::path> png = picture_source(name); png && newer_than(*png, path)) {
      note_source(path, *png, true);
      return sized(name, picture_from_source(line, *png, capacity, buffer));
    }
  }
  try {
    // The extra 7 bytes leave room for a memory image header, which is taken off below before the
    // size is compared with the capacity.
    const std::string file = platform::read_regular_file(path, max_picture_bytes + 7);
    bytes.assign(file.begin(), file.end());
  } catch (const platform::FileReadError& problem) {
    using Kind = platform::FileReadError::Kind;
    // A course's sources before a build: the PNG the build converts.
    const std::optional<fs::path> png =
        problem.kind() == Kind::missing ? picture_source(name) : std::nullopt;
    // A PNG replaces a missing file only when building from sources. Otherwise it serves just to
    // add the convert command to the message. A file that exists but can't be read, or is too
    // large, does not fall back to a PNG.
    if (png && built_ == BuiltFiles::from_sources) {
      note_source(path, *png, false);
      return sized(name, picture_from_source(line, *png, capacity, buffer));
    }
    reader_.fail(line, problem.kind() == Kind::missing
                           ? "no picture file " + path.string() +
                                 (png ? "; convert it with: course picture convert " +
                                            png->string() + " " + path.string()
                                      : std::string())
                       : problem.kind() == Kind::too_large
                           ? path.string() + " is larger than any picture buffer"
                           : std::string(problem.what()));
    return std::nullopt;
  }
  // A memory image starts with 0xFD, segment, offset and length.
  if (bytes.size() >= 7 && bytes[0] == 0xFD) bytes.erase(bytes.begin(), bytes.begin() + 7);
  // Called for the size it notes; the returned copy is not used. It must follow the header
  // removal, or the header's bytes would be taken as width and height. It precedes the capacity
  // check, so an oversized picture has its size noted too.
  sized(name, bytes);
  if (bytes.size() > capacity) {
    reader_.fail(line, path.string() + " holds " + std::to_string(bytes.size()) +
                           " bytes, more than the " + std::to_string(capacity) + " bytes of " +
                           buffer + " buffer");
    return std::nullopt;
  }
  return bytes;
}

void Loader::warn_mapped(std::size_t line, const fs::path& png,
                         const std::vector<authoring::MappedColour>& mapped) {
  // Keeps the warning short for a PNG with many colours: with 8 mapped, six are listed and the
  // text ends in ", and 2 more".
  constexpr std::size_t listed = 6;
  std::string text = png.string() + ": " + std::to_string(mapped.size()) +
                     (mapped.size() == 1 ? " colour is" : " colours are") +
                     " none of the screen's four (black, cyan, magenta, light grey) and " +
                     (mapped.size() == 1 ? "is" : "are") + " mapped to the nearest:";
  for (std::size_t i = 0; i < std::min(listed, mapped.size()); ++i) {
    const authoring::MappedColour& m = mapped[i];
    // Eight characters hold "#", six hex digits and the closing zero.
    char rgb[8] = {};
    std::snprintf(rgb, sizeof rgb, "#%02X%02X%02X", m.colour.r, m.colour.g, m.colour.b);
    text += std::string(i == 0 ? " " : ", ") + rgb + " (" + std::to_string(m.pixels) +
            (m.pixels == 1 ? " pixel" : " pixels") + ") to colour " + std::to_string(m.to);
  }
  if (mapped.size() > listed) text += ", and " + std::to_string(mapped.size() - listed) + " more";
  out_.warnings.push_back({reader_.file(), line, text});
}

// The first note for a built file wins, including its stale flag; later calls for the same path
// change nothing.
void Loader::note_source(const fs::path& built, const fs::path& source, bool stale) {
  for (const FromSource& noted : out_.from_sources)
    if (noted.built == built.string()) return;
  out_.from_sources.push_back({built.string(), source.string(), stale});
}

std::optional<std::vector<std::uint8_t>> Loader::sized(
    const std::string& name, std::optional<std::vector<std::uint8_t>> bytes) {
  // Bytes 64, 1, 200, 0 give (64 + 256) / 2 = 160 wide and 200 high. An absent picture or one
  // under four bytes passes through with no size noted.
  if (bytes && bytes->size() >= 4)
    out_.picture_sizes[name] = {((*bytes)[0] | ((*bytes)[1] << 8)) / 2,
                                (*bytes)[2] | ((*bytes)[3] << 8)};
  return bytes;
}

// Candidates are tried in the order they are added, and the first that exists is returned. A
// listed PNG that is not on disk therefore gives way to the names derived from the picture: for
// map.scr, map.scr.png and then map.png.
std::optional<fs::path> Loader::picture_source(const std::string& name) const {
  std::error_code error;
  std::vector<fs::path> candidates;
  if (const fs::path names = pictures_ / "picture-names.txt"; fs::is_regular_file(names, error)) {
    std::istringstream lines(authoring::read_input_file(names, max_png_bytes));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string png;
      std::string picture;
      // Lines with fewer than two words are skipped, as are those whose first word starts with
      // "#". Words split at blanks, so a file name containing a space can't be listed here.
      if (words >> png >> picture && !png.starts_with('#') && picture == name)
        candidates.push_back(pictures_ / png);
    }
  }
  candidates.push_back(pictures_ / (name + ".png"));
  if (name.ends_with(".scr"))
    candidates.push_back(pictures_ / (name.substr(0, name.size() - 4) + ".png"));
  for (const fs::path& candidate : candidates)
    if (fs::is_regular_file(candidate, error)) return candidate;
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Loader::picture_from_source(std::size_t line,
                                                                     const fs::path& png,
                                                                     std::size_t capacity,
                                                                     const std::string& buffer) {
  std::string file;
  // Reading, decoding and encoding report failure by throwing; the catch turns that into a script
  // problem so the remaining checks can go on. The colour warning comes after encoding, so a PNG
  // that can't be encoded gives its problem without the warning.
  try {
    std::vector<authoring::MappedColour> mapped;
    const authoring::ColourPicture picture = authoring::picture_from_png(
        authoring::read_input_file(png, max_png_bytes), authoring::screen_palette(1, 0), &mapped);
    file = authoring::encode_picture(picture, false);
    if (!mapped.empty()) warn_mapped(line, png, mapped);
  } catch (const std::exception& problem) {
    reader_.fail(line, png.string() + ": " + problem.what());
    return std::nullopt;
  }
  // Measured on the encoded picture, since the size of the PNG says nothing about how many bytes
  // it takes in the buffer.
  if (file.size() > capacity) {
    reader_.fail(line, png.string() + " becomes a picture file of " + std::to_string(file.size()) +
                           " bytes, more than the " + std::to_string(capacity) + " bytes of " +
                           buffer + " buffer");
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace controller::script_loading
