// course-window: `course play` in a window.
#include <filesystem>

#include "frontends/play/attach.h"
#include "frontends/window/window.h"

int main(int argc, char** argv) {
  return frontends::play_main(
      argc, argv, [](frontends::Run& run, const tools::PlayRequest& request) {
        frontends::window::Options options;
        options.scale = request.scale;
        options.capture = request.capture;
        // Only the last part of the path goes into the title: "a/b/demo.x" gives "course: demo.x".
        options.title = "course: " + std::filesystem::path(request.file).filename().string();
        return frontends::window::play(run, options);
      });
}
