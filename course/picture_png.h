// Pictures and PNG images: a PNG becomes a picture of graphics colours (each
// pixel the nearest colour of the palette its program shows), and a picture
// becomes a PNG in those colours.
#pragma once

#include <string>
#include <string_view>

#include "course/palette.h"
#include "course/picture_file.h"

namespace authoring {

// Whether the bytes start as a PNG file does.
bool is_png(std::string_view bytes);

// Reads a PNG (any colour type and depth); a pixel less than half opaque is
// colour 0, the background. A PNG that does not decode, or is larger than
// the graphics screen, throws std::runtime_error with the reason.
ColourPicture picture_from_png(std::string_view png, const Palette& palette);

// An 8-bit RGB PNG of the picture as the palette shows it.
std::string png_from_picture(const ColourPicture& picture, const Palette& palette);

}  // namespace authoring
