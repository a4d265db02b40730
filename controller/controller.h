// The course controller: takes the learner through the steps of a compiled
// course on the session's console. It shows its own pages, asks the
// scenario, fills the block before every program run and performs the wait a
// program hands back; it keeps its place in the block's reserved range.
#pragma once

#include <cstdint>
#include <string>

#include "course/course.h"
#include "frame/block.h"
#include "frame/console.h"

namespace controller {

// How this start of the controller came about: the program that ran before
// it in the session and whether that program handed over to it.
struct Entry {
  std::string last_program;
  bool handed_over = false;
};

// Runs the course from the place the block keeps until a program is to
// start; returns its name, or "" when the course stops (the learner quit or
// the course ended). The place belongs to the course's identity.
std::string drive(frame::Console& console, frame::Block& block, const Course& course,
                  const Entry& entry);

}  // namespace controller
