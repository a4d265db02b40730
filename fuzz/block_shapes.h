// Blocks shaped for the programs whose inputs are checked before anything
// else: a lesson text of that program's records (a grid with its clues, an
// answer key with its items), fields that fit the screen, a small course
// script; a fraction of the records or cells spoilt, so that the checks
// still see damage now and then. The keys are the ones the program reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/block.h"
#include "fuzz/dice.h"

namespace random_blocks {

// What a shaped block puts in the session: the lesson records and the keys;
// the cells the program reads are set in the block.
struct Shape {
  std::vector<std::string> records;
  std::string keys;
};

// The shape for `program`, or nothing when its random blocks stay random.
// `columns` is the width of the screen the session starts with.
std::optional<Shape> shape_block(const std::string& program, Dice& dice, frame::Block& block,
                                 int columns);

// A course script (course.toml) of a few random steps: pages, scenario
// questions, branches on cells, runs of programs that read no records, an
// end; its lesson file has `records` records.
std::string random_course_script(Dice& dice, int records);

// Keys from the ones `program` reads, `count` of them at most.
std::string shaped_keys(Dice& dice, const std::vector<std::string>& keys, int count);

}  // namespace random_blocks
