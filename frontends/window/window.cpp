#include "frontends/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "frontends/window/keymap.h"
#include "frontends/window/sound.h"
#include "platform/render.h"

namespace frontends::window {

namespace {

// The screen as the window lays it out: 640x400 units (the 320x200 screen
// takes two units a pixel), shown at an integer scale.
constexpr int unit_width = 640;
constexpr int unit_height = 400;
constexpr int poll_ms = 15;
constexpr Uint32 cursor_blink_ms = 267;

[[noreturn]] void sdl_failure(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// Writes the pixels (RGB, row-major) as a binary PPM, replacing the file whole.
void write_capture(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!out) return;  // a capture that cannot be written is left out
  }
  std::error_code ignored;
  std::filesystem::rename(partial, path, ignored);
}

class SdlVideo {
 public:
  SdlVideo() {
    // The caller handles stop signals; SDL must not turn them into a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) sdl_failure("cannot open a window");
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

class WindowFrontEnd {
 public:
  WindowFrontEnd(Run& run, const Options& options) : run_(run), options_(options) {
    const int scale = std::max(1, options.scale);
    window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         unit_width * scale, unit_height * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) sdl_failure("cannot open a window");
    SDL_SetWindowMinimumSize(window_, unit_width / 2, unit_height / 2);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) sdl_failure("cannot draw in the window");
    SDL_StartTextInput();
  }

  ~WindowFrontEnd() {
    SDL_StopTextInput();
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }

  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  Ending play() {
    for (;;) {
      if (stop_signal() != 0) return Ending::interrupted;
      const bool running = run_.running();
      if (force_ || change_counter(run_.area()) != shown_counter_ || cursor_phase_changed()) draw();
      play_sounds();
      if (!running) return Ending::run_ended;
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, poll_ms)) continue;
      do {
        if (!handle(event)) return Ending::closed;
      } while (SDL_PollEvent(&event));
    }
  }

 private:
  // False when the window is to close.
  bool handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        return false;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        force_ = true;  // resized, shown or exposed: draw it all again
        break;
      case SDL_KEYDOWN:
        put(pc_key_for_press(event.key.keysym.scancode, event.key.keysym.mod));
        break;
      case SDL_TEXTINPUT:
        for (const char key : pc_keys_for_text(event.text.text)) put(std::string(1, key));
        break;
      default:
        break;
    }
    return true;
  }

  void put(const std::string& key) {
    if (!key.empty()) put_key(run_.area(), key);
  }

  bool cursor_phase_changed() const {
    return snapshot_.machine.cursor_visible != 0 &&
           snapshot_.machine.mode == platform::Mode::text &&
           (SDL_GetTicks() / cursor_blink_ms) % 2 != cursor_phase_;
  }

  void draw() {
    take_snapshot(run_.area(), snapshot_);
    const platform::Picture picture = platform::render_screen(snapshot_.machine);
    if (texture_ == nullptr || picture.width != texture_width_ ||
        picture.height != texture_height_) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   picture.width, picture.height);
      if (texture_ == nullptr) sdl_failure("cannot draw in the window");
      texture_width_ = picture.width;
      texture_height_ = picture.height;
    }
    SDL_UpdateTexture(texture_, nullptr, picture.pixels.data(), picture.width * 3);

    int window_width = 0, window_height = 0;
    SDL_GetRendererOutputSize(renderer_, &window_width, &window_height);
    const int scale = std::max(1, std::min(window_width / unit_width, window_height / unit_height));
    const SDL_Rect place{(window_width - unit_width * scale) / 2,
                         (window_height - unit_height * scale) / 2, unit_width * scale,
                         unit_height * scale};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &place);
    cursor_phase_ = (SDL_GetTicks() / cursor_blink_ms) % 2;
    if (cursor_phase_ == 0) draw_cursor(place, scale);
    if (!options_.capture.empty()) capture(place);
    SDL_RenderPresent(renderer_);
    shown_counter_ = snapshot_.counter;
    force_ = false;
  }

  // The text cursor in the colour of its cell, over the scan lines the
  // program chose (8 a cell, two units each).
  void draw_cursor(const SDL_Rect& place, int scale) {
    const platform::Machine& m = snapshot_.machine;
    if (m.cursor_visible == 0 || m.mode != platform::Mode::text) return;
    const int columns = m.width == 40 ? 40 : 80;
    const int cell_width = unit_width / columns * scale;
    const int cell_height = 16 * scale;
    const platform::TextCell& cell = m.text[static_cast<std::size_t>(
        (m.cursor_row - 1) * platform::max_columns + (m.cursor_column - 1))];
    const platform::Rgb colour = platform::text_colour(cell.attribute & 15);
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
    const int start = std::min<int>(m.cursor_start, 7);
    const int stop = std::min<int>(m.cursor_stop, 7);
    const int x = place.x + (m.cursor_column - 1) * cell_width;
    const int y = place.y + (m.cursor_row - 1) * cell_height;
    const auto lines = [&](int from, int to) {
      const SDL_Rect bar{x, y + from * 2 * scale, cell_width, (to - from + 1) * 2 * scale};
      SDL_RenderFillRect(renderer_, &bar);
    };
    if (start <= stop) {
      lines(start, stop);
    } else {  // a cursor that wraps round the cell
      lines(start, 7);
      lines(0, stop);
    }
  }

  void capture(const SDL_Rect& place) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(place.w) * place.h * 3);
    if (SDL_RenderReadPixels(renderer_, &place, SDL_PIXELFORMAT_RGB24, rgb.data(), place.w * 3) ==
        0)
      write_capture(options_.capture, place.w, place.h, rgb);
  }

  void play_sounds() {
    platform::SoundEvent event;
    while (take_sound(run_.area(), event)) {
      if (event.kind == platform::SoundKind::beep)
        speaker_.beep();
      else
        speaker_.play(event.tune.data());
    }
  }

  Run& run_;
  Options options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  Speaker speaker_;
  Snapshot snapshot_;
  std::uint64_t shown_counter_ = 0;
  Uint32 cursor_phase_ = 0;
  bool force_ = true;
};

}  // namespace

Ending play(Run& run, const Options& options) {
  SdlVideo video;
  WindowFrontEnd front_end(run, options);
  return front_end.play();
}

}  // namespace frontends::window
