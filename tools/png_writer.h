// Writes a rendered screen as an 8-bit RGB PNG file.
#pragma once

#include <filesystem>

#include "platform/render.h"

namespace tools {

// Throws std::runtime_error with the reason when the file cannot be written.
void write_png(const std::filesystem::path& path, const platform::Picture& picture);

}  // namespace tools
