// Reading an author's input file and writing a tool's output file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace authoring {

// The bytes of a regular file of at most `limit` bytes. A missing file, a
// folder, a device or a FIFO, and a larger file are refused with a message
// that names the file (std::runtime_error); nothing past limit + 1 bytes is
// read, so a device or a huge file costs nothing.
std::string read_input_file(const std::filesystem::path& path, std::size_t limit);

// Writes `bytes` to `path` as a whole: into a new temporary file beside it
// (a random name, created exclusively), then renamed over `path`, so that a
// reader sees the old file or the new one and a failure leaves the old one.
// The file is created as the umask allows: it is the author's own output.
// A folder, device or FIFO at `path` is refused and left alone.
void write_output_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace authoring
