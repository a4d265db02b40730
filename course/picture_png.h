// Pictures and PNG images: a PNG becomes a picture of graphics colours (each
// pixel the nearest colour of the palette its program shows), and a picture
// becomes a PNG in those colours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "course/palette.h"
#include "course/picture_file.h"

namespace authoring {

// Whether the bytes start as a PNG file does.
bool is_png(std::string_view bytes);

// A colour of a PNG that is none of the palette's four, mapped to the nearest.
struct MappedColour {
  platform::Rgb colour;
  std::uint8_t to = 0;     // the graphics colour it became
  std::size_t pixels = 0;  // how many pixels have it
};

// Reads a PNG (any colour type and depth); a pixel less than half opaque is
// colour 0, the background. A PNG that does not decode, or is larger than
// the graphics screen, throws std::runtime_error with the reason.
// With `mapped`, the colours mapped away are listed there, most pixels first.
ColourPicture picture_from_png(std::string_view png, const Palette& palette,
                               std::vector<MappedColour>* mapped = nullptr);

// An 8-bit RGB PNG of the picture as the palette shows it.
std::string png_from_picture(const ColourPicture& picture, const Palette& palette);

}  // namespace authoring
