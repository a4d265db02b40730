// course picture convert IN OUT: a PNG becomes a picture file, a picture file
// becomes a PNG, in the colours of the screen that shows the picture.
#include <array>
#include <iostream>
#include <optional>

#include "course/files.h"
#include "course/picture_buffers.h"
#include "course/picture_png.h"
#include "tools/commands.h"

namespace tools {

namespace {

// A PNG or a picture file is refused past this size before it is read.
constexpr std::size_t max_input_bytes = 16 * 1024 * 1024;

// The optionals keep "not given" apart from a given default value, which the conflict check in
// parse needs; palette_of fills in the defaults.
struct ConvertRequest {
  std::string in;
  std::string out;
  std::optional<int> palette;
  std::optional<int> background;
  std::optional<std::string> colours;
  bool memory_header = false;
};

// Accepts one or two digits, so "07" is 7 and "123" is refused by length. A non-digit sets the
// value to -1000, and a following digit cannot lift it back above zero: "x9" ends at -9991. The
// length limit also rules out overflow.
int small_number(const std::string& option, const std::string& text, int highest) {
  if (text.size() == 1 || text.size() == 2) {
    int value = 0;
    for (const char c : text) value = c >= '0' && c <= '9' ? value * 10 + (c - '0') : -1000;
    if (value >= 0 && value <= highest) return value;
  }
  usage_error(option + " takes a number from 0 to " + std::to_string(highest));
}

constexpr std::array options{
    cli::Option{"--palette", "N", "palette 0 or 1"},
    cli::Option{"--background", "N", "colour 0 is this colour of the text palette"},
    cli::Option{"--colours", "A,B,C,D", "the four colours"},
    cli::Option{"--colors", "A,B,C,D", "the same as --colours"},
    cli::Option{"--memory-header", "", "write the 7-byte memory-image header"},
};

// The callback stores each option it knows and returns false for the rest, leaving those to
// read_options. A repeated option overwrites the earlier value, and --colors fills the same field
// as --colours.
ConvertRequest parse(Args args) {
  ConvertRequest request;
  const std::vector<std::string> paths =
      read_options(args, options, [&](const std::string& arg, const OptionValue& value) {
        if (arg == "--palette")
          request.palette = small_number(arg, value(), 1);
        else if (arg == "--background")
          request.background = small_number(arg, value(), 15);
        else if (arg == "--colours" || arg == "--colors")
          request.colours = value();
        else if (arg == "--memory-header")
          request.memory_header = true;
        else
          return false;
        return true;
      });
  if (paths.size() < 2) usage_error("needs IN and OUT");
  if (paths.size() > 2) usage_error("takes IN and OUT only");
  // Tested after all the words are read, so the order of the options does not matter.
  if (request.colours && (request.palette || request.background))
    usage_error("--colours names all four colours: it goes without --palette and --background");
  request.in = paths[0];
  request.out = paths[1];
  return request;
}

// Without --colours the screen palette is used, with palette 1 and background 0 as defaults. A bad
// colour list is reported as a usage error, unlike a bad input file.
authoring::Palette palette_of(const ConvertRequest& request) {
  if (!request.colours)
    return authoring::screen_palette(request.palette.value_or(1), request.background.value_or(0));
  try {
    return authoring::parse_colours(*request.colours);
  } catch (const std::exception& problem) {
    usage_error(std::string("--colours: ") + problem.what());
  }
}

std::string size_text(const authoring::ColourPicture& picture) {
  return std::to_string(picture.width) + "x" + std::to_string(picture.height) + " pixels";
}

}  // namespace

const cli::Options picture_convert_options = options;

// The content of IN, not its file name, picks the direction of the conversion. The palette is
// worked out before the file is opened, so a mistake in the options is reported first.
int picture_convert(Args args) {
  const ConvertRequest request = parse(args);
  const authoring::Palette palette = palette_of(request);
  std::string input;
  try {
    input = authoring::read_input_file(request.in, max_input_bytes);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // Puts the input's name before decoding errors, whose text is about the content. It returns the
  // error rather than throwing it, so the throw stays visible at each use.
  const auto in_problem = [&](const std::exception& problem) {
    return CommandError(exit_failure, request.in + ": " + problem.what());
  };
  if (authoring::is_png(input)) {
    authoring::ColourPicture picture;
    try {
      picture = authoring::picture_from_png(input, palette);
    } catch (const std::exception& problem) {
      throw in_problem(problem);
    }
    const std::string file = authoring::encode_picture(picture, request.memory_header);
    // The fit is judged by loaded_size rather than file.size(); the summary gives the latter
    // separately when a memory-image header is written.
    const std::size_t size = authoring::loaded_size(file);
    // Taking the front as the largest relies on picture_buffers() being non-empty and listing the
    // largest buffer first.
    const authoring::PictureBuffer& largest = authoring::picture_buffers().front();
    // A picture of exactly the capacity passes. The check comes before the write, so a refused
    // picture leaves OUT untouched.
    if (size > largest.capacity)
      throw CommandError(
          exit_failure, request.in + ": the picture file would hold " + std::to_string(size) +
                            " bytes (" + size_text(picture) + "), more than the largest picture " +
                            "buffer, " + std::string(largest.program) + " " +
                            std::string(largest.picture) + " (" + std::to_string(largest.capacity) +
                            "); " + request.out + " not written");
    try {
      authoring::write_output_file(request.out, file);
    } catch (const std::exception& problem) {
      throw CommandError(exit_failure, problem.what());
    }
    std::cout << request.out << ": " << size_text(picture) << ", " << size << " bytes";
    if (request.memory_header) std::cout << " (" << file.size() << " with the memory-image header)";
    std::cout << "; fits " << authoring::buffers_fitting(size) << '\n';
    return exit_ok;
  }
  // Whatever is not a PNG is taken for a picture file, so input of some other kind has to be
  // caught by decode_picture.
  authoring::ColourPicture picture;
  // Set by decode_picture to the number of bytes left after the rows; they do not fail the
  // conversion, only add a note to the summary.
  std::size_t extra = 0;
  try {
    picture = authoring::decode_picture(input, &extra);
  } catch (const std::exception& problem) {
    throw in_problem(problem);
  }
  std::string png;
  // Encoding and writing share one handler, and neither failure gets the input's name in front.
  try {
    png = authoring::png_from_picture(picture, palette);
    authoring::write_output_file(request.out, png);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // Measured on the input, since the buffers hold picture files; the PNG's own size is reported
  // beside it.
  const std::size_t size = authoring::loaded_size(input);
  std::cout << request.out << ": " << size_text(picture) << ", PNG of " << png.size()
            << " bytes; the picture file of " << size << " bytes fits "
            << authoring::buffers_fitting(size);
  if (extra > 0) std::cout << "; " << extra << " bytes after its rows were left out";
  std::cout << '\n';
  return exit_ok;
}

}  // namespace tools
