#include "frontends/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "frontends/window/cursor.h"
#include "frontends/window/keymap.h"
#include "frontends/window/sound.h"
#include "frontends/window/waits.h"
#include "platform/render.h"

namespace frontends::window {

namespace {

// The screen as the window lays it out: 640x400 units (the 320x200 screen
// takes two units a pixel), shown at an integer scale.
constexpr int unit_width = 640;
constexpr int unit_height = 400;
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
    // The window's own pixels, put on the screen by the display itself: no
    // GL renderer (on a machine without a GPU, one drawing in software with
    // threads of its own) for a picture that changes a cell at a time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) sdl_failure("cannot open a window");
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

// A part of the screen (pixels `left` to `right` of rows `top` to `bottom`,
// the ends not included) scaled into the window's pixels: each pixel of the
// picture becomes a block of `across` x `down`.
void scale_into(const platform::Picture& picture, const SDL_Rect& part, int across, int down,
                SDL_Surface& out) {
  Uint32 pixel = SDL_MapRGB(out.format, 0, 0, 0);
  platform::Rgb mapped{};
  for (int y = part.y; y < part.y + part.h; ++y) {
    auto* first = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(out.pixels) +
                                            static_cast<std::ptrdiff_t>(y * down) * out.pitch) +
                  static_cast<std::ptrdiff_t>(part.x) * across;
    Uint32* at = first;
    for (int x = part.x; x < part.x + part.w; ++x) {
      const platform::Rgb& c = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
      if (!(c == mapped)) {
        mapped = c;
        pixel = SDL_MapRGB(out.format, c.r, c.g, c.b);
      }
      for (int i = 0; i < across; ++i) *at++ = pixel;
    }
    for (int row = 1; row < down; ++row)
      std::memcpy(
          reinterpret_cast<std::uint8_t*>(first) + static_cast<std::ptrdiff_t>(row) * out.pitch,
          first, static_cast<std::size_t>(part.w * across) * sizeof(Uint32));
  }
}

// The parts of the picture that a damage covers: in each row of tiles, the
// span from its first changed tile to its last.
std::vector<SDL_Rect> damaged_parts(const platform::Damage& damage) {
  std::vector<SDL_Rect> parts;
  for (std::size_t i = 0; i < damage.tiles.size();) {
    const int row = damage.tiles[i] / damage.columns;
    const int first = damage.tiles[i] % damage.columns;
    int last = first;
    for (; i < damage.tiles.size() && damage.tiles[i] / damage.columns == row; ++i)
      last = damage.tiles[i] % damage.columns;
    parts.push_back(SDL_Rect{first * platform::tile_width, row * damage.tile_height,
                             (last - first + 1) * platform::tile_width, damage.tile_height});
  }
  return parts;
}

class WindowFrontEnd {
 public:
  WindowFrontEnd(Run& run, const Options& options) : run_(run), options_(options) {
    const int scale = std::max(1, options.scale);
    window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         unit_width * scale, unit_height * scale, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) sdl_failure("cannot open a window");
    SDL_SetWindowMinimumSize(window_, unit_width / 2, unit_height / 2);
    if (SDL_GetWindowSurface(window_) == nullptr) sdl_failure("cannot draw in the window");
    SDL_StartTextInput();
  }

  ~WindowFrontEnd() {
    SDL_StopTextInput();
    if (frame_) SDL_FreeSurface(frame_);
    SDL_DestroyWindow(window_);
  }

  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // Sleeps until a key, news from the programs, the run's end, a stop signal
  // or the cursor's next blink.
  Ending play() {
    Waits waits(run_, window_);
    for (;;) {
      if (stop_signal() != 0) return Ending::interrupted;
      waits.clear();  // news from here on ends the wait below
      const bool running = run_.running();
      if (force_ || change_counter(run_.area()) != shown_counter_)
        draw();
      else if (blinking() && blink_phase() != cursor_phase_)
        blink();
      play_sounds();
      if (!running) return Ending::run_ended;
      SDL_Event event;
      if (!waits.wait(event, blinking() ? until_blink() : -1)) continue;
      do {
        if (!handle(event)) return Ending::closed;
      } while (waits.take(event));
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

  // A text cursor is shown inside the screen, and so blinks.
  bool blinking() const { return cursor_place(snapshot_.machine).has_value(); }
  static Uint32 blink_phase() { return (SDL_GetTicks() / cursor_blink_ms) % 2; }
  static int until_blink() {
    return static_cast<int>(cursor_blink_ms - SDL_GetTicks() % cursor_blink_ms) + 1;
  }

  // The screen: the cells of the picture that changed (all of them after a
  // resize or a change of screen) scaled into the frame and put in the middle
  // of the window, the cursor taken from where it was and drawn where it is.
  // Only what changed is sent to the display.
  void draw() {
    take_snapshot(run_.area(), snapshot_);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) sdl_failure("cannot draw in the window");
    const int scale = std::max(1, std::min(surface->w / unit_width, surface->h / unit_height));
    const SDL_Rect place{(surface->w - unit_width * scale) / 2,
                         (surface->h - unit_height * scale) / 2, unit_width * scale,
                         unit_height * scale};
    const platform::Damage& damage = renderer_.update(snapshot_.machine);
    const platform::Picture& picture = renderer_.picture();
    const bool whole = force_ || damage.whole || frame_ == nullptr || place.x != place_.x ||
                       place.y != place_.y || place.w != place_.w || place.h != place_.h;
    place_ = place;
    scale_ = scale;
    if (frame_ == nullptr || frame_->w != place_.w || frame_->h != place_.h) {
      if (frame_) SDL_FreeSurface(frame_);
      frame_ = SDL_CreateRGBSurfaceWithFormat(0, place_.w, place_.h, 32, SDL_PIXELFORMAT_RGB888);
      if (frame_ == nullptr) sdl_failure("cannot draw in the window");
    }
    const int across = place_.w / picture.width, down = place_.h / picture.height;
    const std::vector<SDL_Rect> parts =
        whole ? std::vector<SDL_Rect>{SDL_Rect{0, 0, picture.width, picture.height}}
              : damaged_parts(damage);
    std::vector<SDL_Rect> sent;
    if (whole) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      sent.push_back(SDL_Rect{0, 0, surface->w, surface->h});
    } else if (shown_cursor_.w > 0) {
      sent.push_back(shown_cursor_);  // where the cursor was: the frame again
    }
    for (const SDL_Rect& part : parts) {
      scale_into(picture, part, across, down, *frame_);
      SDL_Rect scaled{part.x * across, part.y * down, part.w * across, part.h * down};
      SDL_Rect at{place_.x + scaled.x, place_.y + scaled.y, scaled.w, scaled.h};
      SDL_BlitSurface(frame_, &scaled, surface, &at);
      if (!whole)
        sent.push_back(SDL_Rect{place_.x + scaled.x, place_.y + scaled.y, scaled.w, scaled.h});
    }
    if (!whole && shown_cursor_.w > 0) restore(*surface, shown_cursor_);
    shown_cursor_ = blinking() ? cursor_cell() : SDL_Rect{};
    if (shown_cursor_.w > 0) {
      restore(*surface, shown_cursor_);
      sent.push_back(shown_cursor_);
    }
    cursor_phase_ = blink_phase();
    if (cursor_phase_ == 0) draw_cursor(*surface);
    if (!options_.capture.empty()) capture(*surface);
    if (!sent.empty())
      SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
    shown_counter_ = snapshot_.counter;
    force_ = false;
  }

  // A part of the window as the frame has it (without the cursor).
  void restore(SDL_Surface& surface, const SDL_Rect& where) {
    SDL_Rect from{where.x - place_.x, where.y - place_.y, where.w, where.h};
    SDL_Rect to = where;
    SDL_BlitSurface(frame_, &from, &surface, &to);
  }

  // The cursor's cell alone, with the cursor in its new phase.
  void blink() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || frame_ == nullptr || shown_cursor_.w == 0) return;
    restore(*surface, shown_cursor_);
    cursor_phase_ = blink_phase();
    if (cursor_phase_ == 0) draw_cursor(*surface);
    if (!options_.capture.empty()) capture(*surface);
    SDL_UpdateWindowSurfaceRects(window_, &shown_cursor_, 1);
  }

  // Where the cursor's cell is in the window.
  SDL_Rect cursor_cell() const {
    const auto cursor = cursor_place(snapshot_.machine);
    if (!cursor) return SDL_Rect{};
    const int cell_width = unit_width / cursor->columns * scale_;
    const int cell_height = 16 * scale_;
    return SDL_Rect{place_.x + cursor->column * cell_width, place_.y + cursor->row * cell_height,
                    cell_width, cell_height};
  }

  // The text cursor in the colour of its cell, over the scan lines the
  // program chose (8 a cell, two units each).
  void draw_cursor(SDL_Surface& surface) {
    const platform::Machine& m = snapshot_.machine;
    const auto cursor = cursor_place(m);
    if (!cursor) return;
    const platform::TextCell& cell = m.text[cursor->cell];
    const platform::Rgb colour = platform::text_colour(cell.attribute & 15);
    const Uint32 pixel = SDL_MapRGB(surface.format, colour.r, colour.g, colour.b);
    const int start = std::min<int>(m.cursor_start, 7);
    const int stop = std::min<int>(m.cursor_stop, 7);
    const SDL_Rect at = cursor_cell();
    const auto lines = [&](int from, int to) {
      const SDL_Rect bar{at.x, at.y + from * 2 * scale_, at.w, (to - from + 1) * 2 * scale_};
      SDL_FillRect(&surface, &bar, pixel);
    };
    if (start <= stop) {
      lines(start, stop);
    } else {  // a cursor that wraps round the cell
      lines(start, 7);
      lines(0, stop);
    }
  }

  // What the window shows of the screen (all of it but in a window smaller
  // than 640x400).
  void capture(SDL_Surface& surface) {
    const SDL_Rect all{0, 0, surface.w, surface.h};
    SDL_Rect shown{};
    if (SDL_IntersectRect(&place_, &all, &shown) == SDL_FALSE) return;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(shown.w) * shown.h * 3);
    const auto* first = static_cast<const std::uint8_t*>(surface.pixels) +
                        static_cast<std::ptrdiff_t>(shown.y) * surface.pitch +
                        static_cast<std::ptrdiff_t>(shown.x) * surface.format->BytesPerPixel;
    if (SDL_ConvertPixels(shown.w, shown.h, surface.format->format, first, surface.pitch,
                          SDL_PIXELFORMAT_RGB24, rgb.data(), shown.w * 3) == 0)
      write_capture(options_.capture, shown.w, shown.h, rgb);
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
  SDL_Surface* frame_ = nullptr;       // the screen as last drawn, scaled, without the cursor
  SDL_Rect place_{};                   // where the frame is in the window
  platform::ScreenRenderer renderer_;  // the screen as the frame holds it, unscaled
  SDL_Rect shown_cursor_{};            // the cursor's cell in the window, or empty
  int scale_ = 1;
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
