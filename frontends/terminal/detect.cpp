#include "frontends/terminal/detect.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

extern char** environ;

namespace frontends::terminal {

namespace {

std::optional<std::string_view> value_of(const Environment& environment, std::string_view name) {
  for (const std::string& entry : environment) {
    const std::string_view text(entry);
    if (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=')
      return text.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Terminal multiplexers draw their own screen and drop image sequences.
bool multiplexed(const Environment& environment) {
  const std::string_view term = value_of(environment, "TERM").value_or("");
  return value_of(environment, "TMUX").has_value() || value_of(environment, "STY").has_value() ||
         term.starts_with("tmux") || term.starts_with("screen");
}

}  // namespace

Environment process_environment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  return environment;
}

Pixels detect_pixels(const Environment& environment) {
  if (multiplexed(environment)) return Pixels::symbols;
  // The kitty terminal names itself in the environment even under another TERM.
  if (value_of(environment, "KITTY_WINDOW_ID")) return Pixels::kitty;
  std::vector<gchar*> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string& entry : environment) envp.push_back(const_cast<gchar*>(entry.c_str()));
  envp.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  Pixels pixels = Pixels::symbols;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    pixels = Pixels::kitty;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    pixels = Pixels::sixel;
  chafa_term_info_unref(info);
  return pixels;
}

bool ask_for_pixels(const Environment& environment) {
  const std::string_view term = value_of(environment, "TERM").value_or("");
  return !term.empty() && term != "dumb" && detect_pixels(environment) == Pixels::symbols &&
         !multiplexed(environment);
}

Forty detect_forty(const Environment& environment) {
  const std::string_view term = value_of(environment, "TERM").value_or("");
  for (const std::string_view console : {"linux", "vt", "cons", "pcansi", "ansi"})
    if (term.starts_with(console)) return Forty::spaced;
  // xterm (which names itself in XTERM_VERSION, also to a multiplexer started
  // in it) draws a full-width form only where one of its fonts has it, and a
  // box where none does; double-width lines it draws from any font. A
  // multiplexer in it has no such lines: there a character and a blank.
  if (value_of(environment, "XTERM_VERSION"))
    return multiplexed(environment) ? Forty::spaced : Forty::double_width;
  return Forty::full_width;
}

bool is_xterm(const Environment& environment) {
  return value_of(environment, "XTERM_VERSION").has_value() && !multiplexed(environment);
}

bool draws_256_colours(const Environment& environment) {
  return is_xterm(environment);
}

Symbols detect_symbols(const Environment& environment) {
  // Terminals that draw the sextant characters themselves, whatever the font.
  constexpr std::array<std::string_view, 5> drawing_terms = {"kitty", "foot", "wezterm", "ghostty",
                                                             "contour"};
  const std::string_view term = value_of(environment, "TERM").value_or("");
  const std::string_view program = value_of(environment, "TERM_PROGRAM").value_or("");
  std::string lowered(program);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool known = std::any_of(drawing_terms.begin(), drawing_terms.end(), [&](auto name) {
    return contains(term, name) || contains(lowered, name);
  });
  return known || value_of(environment, "KITTY_WINDOW_ID") ? Symbols::sextants : Symbols::quadrants;
}

}  // namespace frontends::terminal
