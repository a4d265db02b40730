// Picture files for the programs that load them (the put-image format): a u16
// width in bits (two bits a pixel), a u16 height, both little-endian, then the
// rows, four pixels a byte, each row padded to a whole byte. A picture saved
// from the machine's memory starts with a 7-byte memory-image header.
#pragma once

#include <string>

namespace testsupport {

// The bytes of a picture of width x height pixels, all of colour 0 to 3 (the
// padding bits of a row too); with `memory_header`, as a memory image.
std::string picture_file(int width, int height, int colour, bool memory_header = false);

}  // namespace testsupport
