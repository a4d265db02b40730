// The stream display: a front end for another process rather than a person.
// It writes what the screen shows as messages on one file descriptor and
// takes keys from another, so that the course server can carry a learner's
// course to a browser. Every message is a 32-bit little-endian length and
// that many bytes; the first byte names the message.
//
// Written (display -> server; the server passes them on to the page as they are):
//   'F' a frame: u16 width, u16 height (pixels of the picture: 640x400 for the
//       text screens, 320x200 for the graphics screen), u8 tile width, u8 tile
//       height, u8 full (1: every tile follows), u8 colour count N, N x RGB,
//       u16 tile count, then each tile: u16 tile index (row-major), then
//       width x height bytes of colour indices. The cursor is not in it.
//   'C' the cursor: u8 visible, u8 row, u8 column, u8 columns (80 or 40;
//       0 on the graphics screen), u8 start, u8 stop scan line (0-7 of 8), RGB
//   'N' sound: u16 count, then count x (f32 frequency Hz, f32 seconds, f32 gap
//       seconds), little-endian; a beep is one note of 800 Hz
//   'T' the screen's text: 25 rows of UTF-8 text, each ended by a line end
//       (the text screen's characters; on the graphics screen the characters
//       printed there and still shown, a blank elsewhere), sent when it changes
//   'P' a program started: its name
//   'E' the run ended: u8 how (0 ended, 1 stopped), then a text
// Read (server -> display):
//   'K' a key: one byte, or NUL and a scan code
//   'R' send the whole screen again (a page was opened afresh)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/host/run.h"
#include "platform/music.h"
#include "platform/render.h"

namespace frontends::stream {

// The tiles of `picture` that `damage` names (all of them when the damage is
// whole or `full`), as one 'F' message; "" when no tile changed.
std::string frame_message(const platform::Picture& picture, const platform::Damage& damage,
                          bool full);
std::string cursor_message(const platform::Machine& machine);
std::string text_message(const platform::Machine& machine);
std::string sound_message(const std::vector<platform::Note>& notes);
// 'W' and the count of waits for a key so far (u32).
std::string wait_message(std::uint32_t waits);

// Runs until the programs' run ends, the input closes or a stop signal comes.
Ending play(Run& run, int input, int output);

}  // namespace frontends::stream
