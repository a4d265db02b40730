// The page: the framed 320x200 screen, the introduction from first_record up
// to the "<" record, and the four pictures with the captions that follow it.
#pragma once

#include "frame/block.h"
#include "frame/console.h"

namespace picture_set_page {

void frame_page(frame::Console& console);

// Prints the introduction; returns the number of its "<" record.
int print_introduction(frame::Console& console, const frame::Block& block);

void show_pictures(frame::Console& console, const frame::Block& block, int caption_record);

}  // namespace picture_set_page
