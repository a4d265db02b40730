// The 320x200 four-colour screen: lines, boxes, paint, put image, and text
// drawn from an 8x8 code page 437 font with a record of which character was
// printed in each cell. Coordinates outside the screen are clipped.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace platform {

void clear_graphics(Machine& machine);
void set_pixel(Machine& machine, int x, int y, int colour);
void draw_line(Machine& machine, int x1, int y1, int x2, int y2, int colour);
void draw_box(Machine& machine, int x1, int y1, int x2, int y2, int colour, bool filled);
// Fills the area around (x, y) with colour, up to pixels of the border colour.
void paint(Machine& machine, int x, int y, int colour, int border);
// Draws a picture buffer (u16 width in bits, u16 height, rows of four pixels a
// byte, leftmost in the top bits, each row padded to a whole byte) over what is
// there; a buffer shorter than its header says is a fault.
void put_image(Machine& machine, int x, int y, std::span<const std::uint8_t> picture);

// Draws character `code` into text cell (row, column) (from 1) in `colour`
// over colour 0, and records it there.
void draw_graphics_char(Machine& machine, int row, int column, std::uint8_t code, int colour);
// Scrolls the graphics screen up by one text row.
void scroll_graphics(Machine& machine);

// What a person reads in a graphics text cell: the character printed there
// when it is still shown as printed, 32 when the cell is all colour 0, and
// -1 when it shows anything else.
int recognise_cell(const Machine& machine, int row, int column);

}  // namespace platform
