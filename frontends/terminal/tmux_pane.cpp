/*
 * Runs a program in a tmux pane of a chosen size and compares what the pane shows with the
 * machine's screen state. screen_session prepares a session with a drawn screen, and Tmux plays it
 * on a server of its own, with every tmux call passing through output_of. The two checks take the
 * text of a pane capture and the JSON state: differences compares characters and text colours,
 * colour_rule_problems the colours of a picture. Both read the capture with parse_capture and
 * bring terminal colours to PC numbers with pc_colour. They return one line for each problem, so
 * an empty string means a match.
 */
#include "frontends/terminal/tmux_pane.h"

#include <cstdio>
#include <map>

#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/screen.h"
#include "platform/session.h"

namespace frontends::terminal::testing {

using testsupport::bin_dir;
using testsupport::read_file;

namespace {

// The code point of one UTF-8 character.
char32_t code_point(const std::string& character) {
  if (character.empty()) return 0;
  const auto lead = static_cast<unsigned char>(character[0]);
  if (lead < 0x80) return lead;
  const std::size_t length = character.size();
  // The mask keeps the payload bits of the lead byte: five for two bytes, four for three, three
  // for four. Each later byte then adds six bits. The length is that of the string, so it must
  // hold exactly one character.
  char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < length; ++i)
    value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
  return value;
}

// The characters the front end shows across two columns: the full-width forms.
bool two_columns(const std::string& character) {
  const char32_t c = code_point(character);
  return c >= 0xFF01 && c <= 0xFF60;
}

// The full-width form of a printable ASCII character; others as they are.
std::string full_width(const std::string& character) {
  // The blank, 0x20, is below the range and stays one column wide.
  if (character.size() != 1 || character[0] < 0x21 || character[0] > 0x7E) return character;
  std::string out;
  // "A" is 0x41, so c is 0xFF21 and the three bytes are EF BC A1.
  const char32_t c = 0xFF01 + static_cast<char32_t>(character[0] - 0x21);
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// The first pixel of part `k` of `parts` parts of `size` pixels.
int edge(int k, int parts, int size) {
  // The end of part k is edge(k + 1, ...), so the parts meet without gap or overlap even when the
  // division leaves a remainder: 200 pixels in 3 parts start at 0, 66 and 133, and end at 200.
  return k * size / parts;
}

}  // namespace

// Returns what the command wrote to standard output, or nothing if it could not be started or
// ended with a status other than 0. Output of a failed command is dropped, so callers can use
// has_value() as the test of success.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// Makes one shell word of any text. Within single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The pane as `capture-pane -e -N -p` prints it: UTF-8 characters and SGR sequences.
Pane parse_capture(const std::string& text) {
  // Starts with one row and adds one at each line feed, so text that ends in a line feed gives an
  // empty last row.
  Pane rows(1);
  // The pen holds the current colours and blink. It lasts across characters and rows until a
  // sequence changes it, so a row may begin with the colours of the row before.
  Shown pen;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find_first_of("m", i);
      std::vector<int> params;
      std::string number;
      for (std::size_t k = i + 2; k < end; ++k) {
        if (text[k] == ';') {
          // An empty parameter counts as 0, which makes a bare ESC[m a reset.
          params.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += text[k];
        }
      }
      params.push_back(number.empty() ? 0 : std::stoi(number));
      // Parameters apply from left to right, so in 0;31 the reset comes first and the red stays.
      // Colours 0 to 15 are in ANSI order here, and -1 is the terminal's default.
      for (std::size_t k = 0; k < params.size(); ++k) {
        const int p = params[k];
        if (p == 0)
          pen = Shown{};
        else if (p == 5)
          pen.blink = true;
        else if (p == 25)
          pen.blink = false;
        else if (p >= 30 && p <= 37)
          pen.foreground = p - 30;
        else if (p >= 90 && p <= 97)
          pen.foreground = p - 90 + 8;
        else if (p == 39)
          pen.foreground = -1;
        else if (p >= 40 && p <= 47)
          pen.background = p - 40;
        else if (p >= 100 && p <= 107)
          pen.background = p - 100 + 8;
        else if (p == 49)
          pen.background = -1;
        else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          (p == 38 ? pen.foreground : pen.background) = params[k + 2];
          // Skips the 5 and the colour number. Otherwise the 5 in 38;5;208 would be read again as
          // blink, and the colour number as a code of its own.
          k += 2;
        }
      }
      i = end + 1;
    } else {
      const auto lead = static_cast<unsigned char>(c);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      Shown cell = pen;
      cell.character = text.substr(i, length);
      rows.back().push_back(cell);
      // A full-width character takes two pane columns. The second gets a cell with the same
      // colours and no character, so the index in the row remains the pane column.
      if (two_columns(cell.character)) {
        cell.character.clear();
        rows.back().push_back(cell);
      }
      i += length;
    }
  }
  return rows;
}

// Turns a terminal colour into a PC colour from 0 to 15. ANSI has red in bit 0 and blue in bit 2,
// the PC the reverse, so the first table swaps them: red is 1 in ANSI and 4 on the PC. The default
// colour stays -1.
int pc_colour(int ansi) {
  static constexpr int pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // The colours of the 256-colour palette the writer takes for the PC's.
  static const std::map<int, int> palette = {
      {16, 0},  {19, 1}, {34, 2},  {37, 3},  {124, 4},  {127, 5},  {130, 6},  {248, 7},
      {240, 8}, {63, 9}, {83, 10}, {87, 11}, {203, 12}, {207, 13}, {227, 14}, {231, 15}};
  if (ansi < 0) return -1;
  if (ansi < 16) return pc[ansi];
  const auto found = palette.find(ansi);
  // A colour outside the palette gives a number no PC colour can equal, and the message still
  // reveals it: 208 becomes -308.
  return found == palette.end() ? -100 - ansi : found->second;  // no PC colour
}

// Splits text into characters of one to four bytes, judged by the lead byte, so that the index in
// the result is the screen column.
std::vector<std::string> utf8_characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// Gives the PC colour of a graphics pixel value from 0 to 3. Value 0 is the background, which can
// be any of the 16 colours; 1 to 3 pick from one of two fixed palettes, so value 2 in palette 0 is
// PC colour 4.
int graphics_pc(const nlohmann::json& colours, int colour) {
  static constexpr int palettes[2][3] = {{2, 4, 6}, {3, 5, 7}};
  if (colour == 0) return colours["background"].get<int>() & 15;
  return palettes[colours["palette"].get<int>() & 1][colour - 1];
}

std::string differences(const nlohmann::json& shown, const std::string& captured,
                        const View& view) {
  const auto pane = parse_capture(captured);
  const nlohmann::json& screen = shown["screen"];
  const bool graphics = screen["mode"] == "graphics";
  const int width = screen["width"];
  // Pane columns for each screen column: 1 with 80 columns, 2 with 40. Screen column 10 of a
  // 40-column screen is therefore read at view.left + 20.
  const int span = 80 / width;
  std::string problems;
  for (int row = 0; row < 25; ++row) {
    const auto characters = utf8_characters(screen["rows"][row].get<std::string>());
    for (int column = 0; column < width; ++column) {
      const std::size_t at = static_cast<std::size_t>(view.left + column * span);
      const std::size_t pane_row = static_cast<std::size_t>(view.top + row);
      // A position outside the captured pane reads as a default cell, so a short row or a small
      // pane causes no access out of range.
      const Shown cell =
          pane_row < pane.size() && at < pane[pane_row].size() ? pane[pane_row][at] : Shown{};
      std::string want = characters[static_cast<std::size_t>(column)];
      // NUL and the no-break blank show as blanks.
      if (want == std::string("\0", 1) || want == "\xC2\xA0") want = " ";
      if (span == 2 && view.forty == Forty::full_width) want = full_width(want);
      const std::string got = cell.character == "\xC2\xA0" ? " " : cell.character;
      const std::string place =
          "row " + std::to_string(row + 1) + " column " + std::to_string(column + 1) + ": ";
      if (want == "\xEF\xBF\xBD") {  // a picture cell: drawn with a symbol, not a letter
        // Block symbols take several bytes in UTF-8, so a single byte other than the blank is a
        // letter where a picture belongs. Picture colours are left to colour_rule_problems.
        if (cell.character.size() == 1 && cell.character != " ")
          problems += place + "picture shown as \"" + cell.character + "\"\n";
        continue;
      }
      if (got != want) {
        problems += place + "\"" + got + "\" instead of \"" + want + "\"\n";
        // Colours are not compared after a wrong character, which keeps it to one problem for each
        // cell.
        continue;
      }
      if (graphics) {
        if (want == " ") continue;
        const int digit =
            screen["text_fg"][row].get<std::string>()[static_cast<std::size_t>(column)] - '0';
        const int foreground = graphics_pc(screen["colours"], digit);
        const int paper = graphics_pc(screen["colours"], 0);
        if (pc_colour(cell.foreground) != foreground || pc_colour(cell.background) != paper)
          problems += place + "colours " + std::to_string(pc_colour(cell.foreground)) + " on " +
                      std::to_string(pc_colour(cell.background)) + " instead of " +
                      std::to_string(foreground) + " on " + std::to_string(paper) + "\n";
        continue;
      }
      // Each column has two hexadecimal digits. An attribute of 9E means foreground 14 in the low
      // four bits, background 1 in the next three, and blink in the top bit.
      const int attribute = std::stoi(
          screen["attrs"][row].get<std::string>().substr(static_cast<std::size_t>(2 * column), 2),
          nullptr, 16);
      if (pc_colour(cell.foreground) != (attribute & 15) ||
          pc_colour(cell.background) != ((attribute >> 4) & 7) ||
          cell.blink != ((attribute & 0x80) != 0))
        problems += place + "colours " + std::to_string(pc_colour(cell.foreground)) + " on " +
                    std::to_string(pc_colour(cell.background)) + (cell.blink ? " blinking" : "") +
                    " instead of attribute " + std::to_string(attribute) + "\n";
    }
  }
  return problems;
}

// Checks a 320 by 200 picture drawn in grid.columns by grid.rows pane cells. Each cell may show
// only colours found among its pixels, and if any of these differ from the background, it must
// show the most frequent such colour.
std::string colour_rule_problems(const nlohmann::json& shown, const std::string& captured,
                                 const PictureGrid& grid) {
  const Pane pane = parse_capture(captured);
  const nlohmann::json& screen = shown["screen"];
  const nlohmann::json& pixels = screen["pixels"];
  // The characters shown as text: their pixels are not the picture's, and
  // the first pane cells of their blocks show them.
  std::vector<std::vector<bool>> letter(25, std::vector<bool>(40, false));
  // The extra column takes the write to x + 1 below when a letter falls in the last column of the
  // grid.
  std::vector<std::vector<bool>> shows_letter(
      static_cast<std::size_t>(grid.rows),
      std::vector<bool>(static_cast<std::size_t>(grid.columns) + 1));
  for (int row = 0; row < 25; ++row) {
    const auto characters = utf8_characters(screen["rows"][row].get<std::string>());
    for (int column = 0; column < 40; ++column) {
      const std::string& character = characters[static_cast<std::size_t>(column)];
      if (character == " " || character == "\xEF\xBF\xBD") continue;
      letter[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = true;
      // Maps a point inside the 8 by 8 character to the pane cell that covers it. On an 80 by 25
      // grid, row 12 and column 20 give y = 100 * 25 / 200 = 12 and x = 162 * 80 / 320 = 40, so
      // cells 40 and 41 are skipped.
      const auto y = static_cast<std::size_t>((row * 8 + 4) * grid.rows / 200);
      const auto x = static_cast<std::size_t>((column * 8 + 2) * grid.columns / 320);
      shows_letter[y][x] = shows_letter[y][x + 1] = true;
    }
  }
  std::string problems;
  for (int y = 0; y < grid.rows; ++y) {
    for (int x = 0; x < grid.columns; ++x) {
      if (shows_letter[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) continue;
      // The colours of the cell's pixels, and how many of each.
      std::map<int, int> counts;
      // Pixels under a letter count as value 0, the background, so that the letter's own strokes
      // don't ask for a colour in a neighbouring cell.
      for (int py = edge(y, grid.rows, 200); py < edge(y + 1, grid.rows, 200); ++py)
        for (int px = edge(x, grid.columns, 320); px < edge(x + 1, grid.columns, 320); ++px)
          ++counts[letter[static_cast<std::size_t>(py / 8)][static_cast<std::size_t>(px / 8)]
                       ? 0
                       : pixels[py].get<std::string>()[static_cast<std::size_t>(px)] - '0'];
      const int paper = graphics_pc(screen["colours"], 0);
      // Counts are added up by PC colour, since the background can equal a palette colour. Both
      // values then look the same, and erasing the paper colour from `drawn` removes both.
      std::map<int, int> present;  // PC colour: pixels
      for (const auto& [colour, pixel_count] : counts)
        present[graphics_pc(screen["colours"], colour)] += pixel_count;
      std::map<int, int> drawn = present;  // the same without the background
      drawn.erase(paper);
      const std::size_t pane_row = static_cast<std::size_t>(grid.top + y);
      const std::size_t pane_column = static_cast<std::size_t>(grid.left + x);
      const Shown cell = pane_row < pane.size() && pane_column < pane[pane_row].size()
                             ? pane[pane_row][pane_column]
                             : Shown{};
      // A full block hides the cell's background and a blank hides its foreground; other symbols
      // show both.
      std::vector<int> visible;
      if (cell.character != "\xE2\x96\x88") visible.push_back(pc_colour(cell.background));
      if (cell.character != " ") visible.push_back(pc_colour(cell.foreground));
      const std::string place =
          "cell " + std::to_string(y + 1) + "," + std::to_string(x + 1) + ": ";
      for (const int colour : visible)
        if (!present.contains(colour))
          problems += place + "shows colour " + std::to_string(colour) + ", not in its pixels\n";
      // With nothing but background in the cell, the check above is enough.
      if (drawn.empty()) continue;
      // The background does not compete, however large. With 20 background pixels, 7 of colour 4
      // and 5 of colour 6, the cell must show 4. In a tie, either colour will do.
      int most = 0;
      for (const auto& [colour, pixel_count] : drawn) most = std::max(most, pixel_count);
      bool shows_most = false;
      for (const int colour : visible)
        shows_most = shows_most || (drawn.contains(colour) && drawn.at(colour) == most);
      if (!shows_most) problems += place + "does not show the most frequent colour of its pixels\n";
    }
  }
  return problems;
}

Tmux::Tmux(const testsupport::Scratch& scratch, const std::filesystem::path& session,
           const std::string& program, int columns, int rows, bool after_enter)
    : socket_(scratch.path("tmux.socket").string()), status_file_(scratch.path("status")) {
  // With after_enter the shell waits for a line of input before it starts the program, which lets
  // a test prepare the pane first. play() reads status_file_, so that member must be set by now.
  const std::string command = (after_enter ? "read go; " : "") + play(session, program);
  // The status line is off because it would take a row from the pane.
  const auto config = scratch.write("tmux.conf",
                                    "set -g default-terminal tmux-256color\n"
                                    "set -g status off\n");
  // The session is detached, so this returns while the program still runs; started_ tells only
  // that tmux accepted it. The command already has quoted parts and is quoted again as a whole,
  // since two shells read it in turn.
  started_ = tmux("-f " + quoted(config.string()) + " new-session -d -x " +
                  std::to_string(columns) + " -y " + std::to_string(rows) + " " + quoted(command))
                 .has_value();
}

Tmux::~Tmux() {
  // Ends the server on this object's socket, with its pane and the program in it. Other tmux
  // servers have other sockets and are not touched.
  tmux("kill-server");
}

std::optional<std::string> Tmux::tmux(const std::string& arguments) const {
  return output_of("tmux -S " + quoted(socket_) + " " + arguments);
}

// Asks tmux for the value of one format variable. A failed call gives an empty string, the same as
// an empty value.
std::string Tmux::format(const std::string& name) const {
  std::string out = tmux("display -p " + quoted("#{" + name + "}")).value_or("");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Tmux::status() const {
  std::string text = read_file(status_file_);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Tmux::play(const std::filesystem::path& session, const std::string& program) const {
  // The pane is tmux's, whatever terminal the test runs in.
  // The pane is a UTF-8 terminal, whatever the locale of the test's own.
  return "unset XTERM_VERSION; export LC_ALL=C.UTF-8; " + quoted((bin_dir() / "course").string()) +
         " play " + quoted(session.string()) + " " + program + " --display terminal; echo $? >" +
         quoted(status_file_.string()) +
         "; exec sleep 60";  // the pane stays as `course play` left it
}

bool have_tmux() {
  // The shell returns a nonzero status for a command it can't find, which output_of turns into no
  // value.
  return output_of("tmux -V").has_value();
}

// A session whose screen the test draws through the virtual PC itself, and
// whose program (visit-counter) waits at its pause for Space, then ends the run.
std::filesystem::path screen_session(const testsupport::Scratch& scratch, const std::string& kind) {
  testsupport::Session session(
      scratch, {"screen=" + kind, "pause_mode=1", "prompt_text=Press SPACE",
                std::string("prompt_pos=25") + (kind == "text80" ? "60" : "20"), "next_program="});
  platform::Session machine = platform::load_session(session.file());
  platform::Machine& m = machine.machine;
  if (kind == "graphics") {
    // With this background and palette, pixel values 0 to 3 are PC colours 1, 2, 4 and 6, all
    // different, so a mix-up of values shows in the checks.
    m.background = 1;
    m.palette = 0;
    platform::draw_box(m, 0, 100, 319, 199, 1, true);
    platform::draw_line(m, 0, 0, 319, 99, 3);
    platform::draw_box(m, 200, 20, 300, 60, 2, false);
    m.graphics_text = 2;
    m.cursor_row = 3;
    m.cursor_column = 5;
    platform::print_text(m, platform::utf8_to_cp437("Hello, ☺ ▒ ═"), false);
  } else {
    // Every colour pair with blink, and the characters of code page 437.
    const int columns = kind == "text80" ? 80 : 40;
    // Only the first 20 rows are filled, which leaves row 25 free for the prompt. Both modes have
    // at least 800 cells, so all 256 characters and attributes occur.
    for (int i = 0; i < 20 * columns; ++i) {
      // Rows are 80 cells apart in m.text even with 40 columns: cell 45 is row 1, column 5, at
      // index 85.
      platform::TextCell& cell = m.text[static_cast<std::size_t>((i / columns) * 80 + i % columns)];
      cell.character = static_cast<std::uint8_t>(i % 256);
      cell.attribute = static_cast<std::uint8_t>(i % 256);
    }
  }
  platform::save_session(session.file(), machine);
  const std::string prompt_at = kind == "text80" ? "25,60" : "25,20";
  // The prompt is set after the save because `machine` was loaded earlier and does not hold it.
  // Its place must agree with prompt_pos above.
  session.set({"screen@" + prompt_at + "=Press SPACE"});
  return session.file();
}

}  // namespace frontends::terminal::testing
