// The picture loader and put image on any picture file. The first four
// bytes give the corner (x, y) and the capacity of the buffer; the rest is
// the file, written to a scratch folder and loaded as a program loads it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame/fault.h"
#include "platform/pc_console.h"
#include "platform/screen.h"

namespace {

struct Stage {
  std::filesystem::path folder;
  std::filesystem::path picture;
  std::unique_ptr<platform::PcConsole> console;
  Stage() {
    folder = std::filesystem::temp_directory_path() / ("picture-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    picture = folder / "PICTURE.SCR";
    platform::Session session = platform::new_session();
    platform::select_graphics_screen(session.machine);
    console = std::make_unique<platform::PcConsole>(folder / "fuzz.session", std::move(session),
                                                    platform::RunOptions{}, 0, "fuzz");
  }
  ~Stage() {
    console.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Stage stage;
  if (size < 4) return 0;
  const frame::Point at{data[0] * 320 / 256 - 8, data[1] * 200 / 256 - 8};
  const std::size_t capacity = static_cast<std::size_t>(data[2] | (data[3] << 8));
  {
    std::ofstream out(stage.picture, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data) + 4, static_cast<std::streamsize>(size - 4));
  }
  try {
    const auto picture = stage.console->load_picture(stage.picture.string(), capacity);
    stage.console->put_image(at, picture);
  } catch (const frame::Fault&) {
  }
  return 0;
}
