// course-stream: `course play --display stream`, the course server's display:
// the screen as messages on standard output, keys from standard input.
#include <unistd.h>

#include "frontends/play/attach.h"
#include "frontends/stream/stream.h"

int main(int argc, char** argv) {
  return frontends::play_main(argc, argv, [](frontends::Run& run, const tools::PlayRequest&) {
    return frontends::stream::play(run, STDIN_FILENO, STDOUT_FILENO);
  });
}
