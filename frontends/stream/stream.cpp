/*
 * Turns the live machine into length-prefixed messages on one descriptor and feeds key messages
 * from another back into it. The message builders return bare payloads; framed() puts the length
 * in front and write_all() sends the result. play() ties them together: each turn it drains the
 * sounds, then sends the program name, picture, text, cursor and wait count where they changed,
 * and then sleeps until there is news. What was last sent lives in play()'s locals, so a refresh
 * request makes the screen parts go out again. A failed write or a closed input ends the loop as
 * closed.
 */
#include "frontends/stream/stream.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "frontends/host/news.h"
#include "platform/cp437.h"
#include "platform/graphics.h"
#include "platform/music.h"

namespace frontends::stream {

namespace {

// Low byte first whatever the host's order: 640 (0x0280) goes out as 80 02. Higher bits are
// dropped, so callers keep values within 65535.
void put_u16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Narrows to a 32-bit float and sends its bit pattern low byte first: 800 is 0x44480000, sent as
// 00 00 48 44.
void put_f32(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The length counts the payload alone, not its own four bytes: "Pabc" is sent as 04 00 00 00 and
// then the four characters.
std::string framed(const std::string& payload) {
  std::string out;
  const auto size = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
  return out + payload;
}

// One write may take only part of the bytes, so it goes on with the rest; stopping early would
// leave the reader in the middle of a message. A signal's interruption is retried, and any other
// failure gives false.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Reads the keys the server sends: whole messages only, the rest kept.
class KeyReader {
 public:
  // False when the input closed.
  bool read(int fd, Run& run, bool& refresh) {
    std::array<char, 4096> chunk{};
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    // An interrupted or empty read is no end of input: nothing was taken and the caller simply
    // waits again.
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    pending_.append(chunk.data(), static_cast<std::size_t>(got));
    // One read may bring several messages or only a piece of one, so this takes out every whole
    // message and leaves the start of the next.
    while (pending_.size() >= 4) {
      std::uint32_t length = 0;
      for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(
                      static_cast<unsigned char>(pending_[static_cast<std::size_t>(i)]))
                  << (8 * i);
      // Nothing in the stream marks where a message starts, so after a bad length the next one
      // could not be found. The input then counts as closed.
      if (length == 0 || length > 16) return false;  // not a message of ours
      if (pending_.size() < 4 + length) break;
      const std::string message = pending_.substr(4, length);
      pending_.erase(0, 4 + length);
      if (message[0] == 'R') {
        refresh = true;
      } else if (message[0] == 'K' &&
                 (message.size() == 2 || (message.size() == 3 && message[1] == 0))) {
        // The type byte is cut off: 'K' 'a' passes on one byte, 'K' NUL 0x48 passes on two.
        // Messages of another form are skipped.
        platform::put_key(run.area(), std::string_view(message).substr(1));
      }
    }
    return true;
  }

 private:
  // Starts at a message boundary between reads and holds less than one whole message, so at most
  // 19 bytes.
  std::string pending_;
};

}  // namespace

std::string frame_message(const platform::Picture& picture, const platform::Damage& damage,
                          bool full) {
  full = full || damage.whole;
  const int columns = picture.width / platform::tile_width;
  const int tile_height = picture.height / platform::tile_rows;
  std::vector<std::uint16_t> every;
  if (full) {
    every.resize(static_cast<std::size_t>(columns * platform::tile_rows));
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint16_t>(i);
  }
  const std::vector<std::uint16_t>& changed = full ? every : damage.tiles;
  if (changed.empty()) return "";
  // The colours of the changed tiles (a screen shows at most 16).
  std::vector<platform::Rgb> colours;
  // Neighbouring pixels often share a colour, so the search below runs only when the colour
  // differs from the previous pixel's.
  std::size_t last = 0;  // the index of the colour looked up last
  std::string tiles;
  for (const std::uint16_t index : changed) {
    put_u16(tiles, index);
    // Tile numbers run along the rows from 0: with 80 columns, tile 165 is column 5 of row 2.
    const int x0 = (index % columns) * platform::tile_width;
    const int y0 = (index / columns) * tile_height;
    for (int y = y0; y < y0 + tile_height; ++y) {
      for (int x = x0; x < x0 + platform::tile_width; ++x) {
        const platform::Rgb& colour =
            picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
        if (colours.empty() || !(colour == colours[last])) {
          const auto at = std::find(colours.begin(), colours.end(), colour);
          // For a new colour this is the list's size before it is added, which is the index it
          // then gets: with two colours known, the third becomes 2.
          last = static_cast<std::size_t>(at - colours.begin());
          if (at == colours.end()) colours.push_back(colour);
        }
        tiles += static_cast<char>(last);
      }
    }
  }
  // The header is built after the tiles because the colour count and list are known only once
  // every changed pixel has been looked up.
  std::string out = "F";
  put_u16(out, static_cast<unsigned>(picture.width));
  put_u16(out, static_cast<unsigned>(picture.height));
  out += static_cast<char>(platform::tile_width);
  out += static_cast<char>(tile_height);
  out += static_cast<char>(full ? 1 : 0);
  out += static_cast<char>(colours.size());
  for (const platform::Rgb& c : colours) {
    out += static_cast<char>(c.r);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.b);
  }
  put_u16(out, static_cast<unsigned>(changed.size()));
  return out + tiles;
}

std::string cursor_message(const platform::Machine& m) {
  std::string out = "C";
  const bool text = m.mode == platform::Mode::text;
  out += static_cast<char>(text && m.cursor_visible != 0 ? 1 : 0);
  out += static_cast<char>(m.cursor_row);
  out += static_cast<char>(m.cursor_column);
  out += static_cast<char>(text ? m.width : 0);
  // Scan lines are held to the 0-7 the message allows, so 13 is sent as 7.
  out += static_cast<char>(std::min<int>(m.cursor_start, 7));
  out += static_cast<char>(std::min<int>(m.cursor_stop, 7));
  // The cursor takes the foreground of its cell.
  platform::Rgb colour{};
  if (text && m.cursor_row >= 1 && m.cursor_row <= 25 && m.cursor_column >= 1 &&
      m.cursor_column <= m.width) {
    // Rows and columns count from 1, and each row takes max_columns cells in the array even when
    // the screen is narrower.
    const auto& cell = m.text[static_cast<std::size_t>((m.cursor_row - 1) * platform::max_columns +
                                                       (m.cursor_column - 1))];
    // The low four bits of the attribute are the foreground: 0x1E gives colour 14.
    colour = platform::text_colour(cell.attribute & 0x0F);
  }
  out += static_cast<char>(colour.r);
  out += static_cast<char>(colour.g);
  out += static_cast<char>(colour.b);
  return out;
}

std::string text_message(const platform::Machine& m) {
  std::string out = "T";
  for (int row = 1; row <= platform::text_rows; ++row) {
    for (int column = 1; column <= m.width; ++column) {
      int code = 32;
      if (m.mode == platform::Mode::text) {
        code = m.text[static_cast<std::size_t>((row - 1) * platform::max_columns + column - 1)]
                   .character;
      } else if (const int found = platform::recognise_cell(m, row, column); found >= 0) {
        // A negative result means no character was recognised there, and the cell stays a blank.
        code = found;
      }
      // A blank for NUL: a reader speaks nothing for it.
      platform::append_utf8(
          out, code == 0 ? U' ' : platform::cp437_to_unicode(static_cast<std::uint8_t>(code)));
    }
    out += '\n';
  }
  return out;
}

std::string sound_message(const std::vector<platform::Note>& notes) {
  std::string out = "N";
  // The count has 16 bits, and the loop below stops at the same limit, so the count matches the
  // notes that follow.
  put_u16(out, static_cast<unsigned>(std::min<std::size_t>(notes.size(), 65535)));
  for (std::size_t i = 0; i < notes.size() && i < 65535; ++i) {
    put_f32(out, notes[i].frequency);
    put_f32(out, notes[i].seconds);
    put_f32(out, notes[i].gap);
  }
  return out;
}

std::string wait_message(std::uint32_t waits) {
  std::string out = "W";
  for (int i = 0; i < 4; ++i) out += static_cast<char>((waits >> (8 * i)) & 0xFF);
  return out;
}

Ending play(Run& run, int input, int output) {
  Snapshot snapshot;
  platform::ScreenRenderer renderer;
  std::string shown_cursor;
  std::string shown_text;
  std::string shown_program;
  bool refresh = true;
  std::uint64_t drawn = ~std::uint64_t{0};
  std::uint32_t told_waits = 0;
  KeyReader keys;
  // Sleeps until a key message, news from the programs, the run's end or a
  // stop signal: nothing wakes it while a program waits for a key.
  NewsWatcher news(run.area());
  for (;;) {
    if (stop_signal() != 0) return Ending::interrupted;
    news.clear();  // news from here on wakes the wait below
    // Asked before anything is read from the live area: if the run has already ended, this turn
    // still sends its last sounds and screen before 'E'. Asked afterwards, output made just before
    // the end could be lost.
    const bool going = run.running();
    // Sounds first: a tune belongs to the screen it was played on.
    platform::SoundEvent event;
    while (platform::take_sound(run.area(), event)) {
      std::vector<platform::Note> notes;
      if (event.kind == platform::SoundKind::beep) {
        notes.push_back(platform::Note{800, 0.25, 0});
      } else {
        try {
          notes = platform::parse_tune(std::string_view(event.tune.data()));
        } catch (const std::exception&) {
          notes.clear();  // a tune that does not parse is not played
        }
      }
      if (!notes.empty() && !write_all(output, framed(sound_message(notes)))) return Ending::closed;
    }
    // The length is bounded by the array, so a name that fills it without a NUL is still read
    // correctly.
    const std::string program(run.area().program.data(),
                              strnlen(run.area().program.data(), run.area().program.size()));
    if (program != shown_program) {
      shown_program = program;
      if (!write_all(output, framed("P" + program))) return Ending::closed;
    }
    const std::uint32_t waits = run.area().waits.load(std::memory_order_acquire);
    if (refresh || change_counter(run.area()) != drawn) {
      take_snapshot(run.area(), snapshot);
      const platform::Damage& damage = renderer.update(snapshot.machine);
      std::string message = frame_message(renderer.picture(), damage, refresh);
      if (!message.empty() && !write_all(output, framed(message))) return Ending::closed;
      const std::string text = text_message(snapshot.machine);
      // The picture can change while the characters do not, as when only a colour changes; the
      // text is then not sent again.
      if (refresh || text != shown_text) {
        if (!write_all(output, framed(text))) return Ending::closed;
        shown_text = text;
      }
      const std::string cursor = cursor_message(snapshot.machine);
      if (refresh || cursor != shown_cursor) {
        if (!write_all(output, framed(cursor))) return Ending::closed;
        shown_cursor = cursor;
      }
      // The snapshot's own counter, not the live one: a change made since the snapshot still
      // differs from it and is drawn next turn.
      drawn = snapshot.counter;
    }
    // After the screen, which is read after the count: a client that types
    // on 'W' has the screen of that wait.
    if (waits != told_waits || (refresh && waits != 0)) {
      // Waits that came between two turns are told once with the latest count: from 3 to 5 sends
      // only 5.
      if (!write_all(output, framed(wait_message(waits)))) return Ending::closed;
      told_waits = waits;
    }
    // Cleared before the keys are read below, since an 'R' read there must hold for the next turn.
    refresh = false;
    if (!going) {
      // The NUL is added as a character of its own because a string literal would end at it. The
      // write's result does not matter, as the run is over either way.
      write_all(output, framed(std::string("E") + '\0' + "the course has ended"));
      return Ending::run_ended;
    }
    const Woken woken = wait_for_input(input, news, run.end_fd());
    if (woken.input && !keys.read(input, run, refresh)) return Ending::closed;
  }
}

}  // namespace frontends::stream
