// course-terminal: `course play` in the terminal.
#include "frontends/play/attach.h"
#include "frontends/terminal/terminal.h"

int main(int argc, char** argv) {
  return frontends::play_main(
      argc, argv, [](frontends::Run& run, const tools::PlayRequest& request) {
        frontends::terminal::Options options;
        // Any value other than "silent" rings the bell, so tunes never keeps the default in
        // Options.
        options.tunes = request.tunes == "silent" ? frontends::terminal::Tunes::silent
                                                  : frontends::terminal::Tunes::bell;
        using frontends::terminal::Pixels;
        using frontends::terminal::Symbols;
        // A string that matches none of these comparisons leaves its field as Options initialised
        // it, so the terminal display's own default decides. The same holds for pixels and forty
        // below. A new spelling needs its own line here, or it acts like the default.
        if (request.symbols == "sextants") options.symbols = Symbols::sextants;
        if (request.symbols == "quadrants") options.symbols = Symbols::quadrants;
        if (request.pixels == "sixel") options.pixels = Pixels::sixel;
        if (request.pixels == "kitty") options.pixels = Pixels::kitty;
        if (request.pixels == "symbols") options.pixels = Pixels::symbols;
        using frontends::terminal::Forty;
        if (request.forty == "full-width") options.forty = Forty::full_width;
        if (request.forty == "spaced") options.forty = Forty::spaced;
        if (request.forty == "double-width") options.forty = Forty::double_width;
        return frontends::terminal::play(run, options);
      });
}
