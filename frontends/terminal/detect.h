// What the terminal can show beyond coloured characters: pixel graphics
// (sixel or kitty images) and the sextant block characters, from chafa's
// terminal database and the environment the terminal leaves.
#pragma once

#include <string>
#include <vector>

#include "frontends/terminal/picture.h"

namespace frontends::terminal {

// How the 320x200 screen is drawn: as block symbols, or as an image in one of
// the two pixel protocols.
enum class Pixels { symbols, sixel, kitty };

// The environment as NAME=VALUE strings.
using Environment = std::vector<std::string>;
Environment process_environment();

// The pixel protocol the terminal of this environment speaks. Inside tmux or
// screen none: they do not pass images on.
Pixels detect_pixels(const Environment& environment);

// Whether the terminal is worth asking for its pixel protocol (its primary
// device attributes): its description names none, and no multiplexer stands
// between (which would answer for itself and drop the images anyway).
bool ask_for_pixels(const Environment& environment);

// Whether the terminal is xterm (which names itself in XTERM_VERSION),
// outside a multiplexer.
bool is_xterm(const Environment& environment);

// Whether the terminal is one known to draw the 256-colour palette whatever
// its description says: xterm, whose usual description (TERM=xterm) tells 8
// colours, outside a multiplexer.
bool draws_256_colours(const Environment& environment);

// Sextants where the terminal is one known to draw them, else quadrants.
Symbols detect_symbols(const Environment& environment);

// Full-width forms on the 40-column screens, but where the terminal is a
// system console or a hardware terminal, whose fonts have none of them (a
// character and a blank), or xterm, whose fonts may have none (double-width
// lines; a character and a blank in a multiplexer in it).
Forty detect_forty(const Environment& environment);

}  // namespace frontends::terminal
