/*
 * Performs the wait encoded in the block's pause_mode cell, reading keys through the folding
 * helper, then blanks the prompt and clears the mode.
 */
#include "frame/pause.h"

#include "frame/basic.h"

namespace frame {

std::string wait_key_upper(Console& console) {
  std::string key = console.wait_key();
  const auto code = static_cast<unsigned char>(key[0]);
  if (code > 96 && code < 123) key[0] = static_cast<char>(code - 32);
  return key;
}

void pause(Console& console, Block& block) {
  // The low four bits choose the wait: 16 and -16 give 0, while -1 gives 15.
  const int kind = round_int(block.num(cells::pause_mode)) & 15;
  block.set(cells::pause_work, kind);
  if (kind != 0) {
    bool keep_waiting = false;
    do {
      block.set(cells::quit_flag, block.num(cells::false_cell));
      const std::string key = wait_key_upper(console);
      // Kinds other than 0, 1 and 3 leave keep_waiting false, so one key of any sort ends the
      // wait.
      if (kind == 1) {
        keep_waiting = key != " ";
      } else if (kind == 3) {
        if (key == " ") {
          keep_waiting = false;
        } else if (key == "Q") {
          block.set(cells::quit_flag, block.num(cells::true_cell));
          keep_waiting = false;
        } else {
          keep_waiting = true;
        }
      }
    } while (keep_waiting);
    const std::string place = block.str(cells::prompt_pos);
    // A place of "2570" gives row 25, column 70.
    const int row = round_int(val(mid(place, 1, 2)));
    const int column = round_int(val(mid(place, 3, 2)));
    console.locate(row, column);
    console.print(std::string(block.str(cells::prompt_text).size(), ' '), false);
  }
  block.set(cells::pause_mode, 0);
}

}  // namespace frame
