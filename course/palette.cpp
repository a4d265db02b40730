/*
 * Produces the four colours behind graphics colours 0 to 3, either from a screen setting or from a
 * written list, and finds the entry closest to a given RGB colour. The index of an entry is its
 * graphics colour number, so the order of a Palette matters.
 */
#include "course/palette.h"

#include <charconv>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/machine.h"

namespace authoring {

namespace {

platform::Rgb parse_colour(std::string_view text) {
  if (text.starts_with('#') && text.size() == 7) {
    // Six hex digits are read as one number and split by shifts: #FF8000 becomes 255, 128, 0. The
    // check of the end refuses a text such as #12G456, where reading stops early.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    if (error == std::errc() && end == text.data() + 7)
      return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
              static_cast<std::uint8_t>(value)};
  } else {
    // The whole text must be the number, so "7x", " 7" and an empty text fall through to the error
    // below.
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && number >= 0 && number <= 15)
      return platform::text_colour(number);
  }
  throw std::runtime_error("\"" + std::string(text) +
                           "\" is not a colour: write a colour number 0 to 15 or #RRGGBB");
}

}  // namespace

Palette screen_palette(int palette, int background) {
  // The screen's own mapping, so that a picture is converted with exactly the
  // colours the screen shows.
  const auto machine = std::make_unique<platform::Machine>();
  machine->mode = platform::Mode::graphics;
  // Only the low bits count: palette 2 acts as 0, and background 17 as 1.
  machine->palette = static_cast<std::uint8_t>(palette & 1);
  machine->background = static_cast<std::uint8_t>(background & 15);
  Palette out{};
  for (int c = 0; c < 4; ++c)
    out[static_cast<std::size_t>(c)] = platform::graphics_colour(*machine, c);
  return out;
}

Palette parse_colours(std::string_view text) {
  Palette out{};
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    // Checked before the store, so that a fifth colour throws instead of being written past the
    // array.
    if (count == out.size()) throw std::runtime_error("four colours, separated by commas: A,B,C,D");
    out[count++] = parse_colour(text.substr(0, comma));
    // A comma at the end does not stop the loop: "1,2,3," leaves an empty fourth colour, which
    // parse_colour refuses.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (count != out.size()) throw std::runtime_error("four colours, separated by commas: A,B,C,D");
  return out;
}

std::uint8_t nearest_colour(const Palette& palette, platform::Rgb colour) {
  std::uint8_t best = 0;
  // A negative distance means that nothing has been compared yet, so colour 0 is taken first. The
  // strict comparison below then keeps the lower number when two are equally near.
  long best_distance = -1;
  for (std::size_t c = 0; c < palette.size(); ++c) {
    const long dr = long{colour.r} - palette[c].r;
    const long dg = long{colour.g} - palette[c].g;
    const long db = long{colour.b} - palette[c].b;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = static_cast<std::uint8_t>(c);
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace authoring
