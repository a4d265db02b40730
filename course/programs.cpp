/*
 * Holds the fixed table of lesson programs and answers lookups by name from it. The table is
 * constant and lives as long as the process, so the pointers and spans handed out stay valid and
 * are not owned by the caller.
 */
#include "course/programs.h"

#include <array>

namespace controller {

namespace {

constexpr std::array<std::string_view, 2> one_two{"1", "2"};
constexpr std::array<std::string_view, 6> one_to_six{"1", "2", "3", "4", "5", "6"};
constexpr std::array<std::string_view, 2> columns{"80", "40"};
constexpr std::array<std::string_view, 4> page_frames{"1", "2", "3", "4"};
constexpr std::span<const std::string_view> none{};

// Fields are positional, and those left out take the defaults of ProgramInfo. A row that changes a
// late field must therefore spell out the ones before it, as classification-drill does to set
// pause_mode_add.
const std::array table{
    ProgramInfo{"dialogue-review", one_two},
    ProgramInfo{"crossword-puzzle", none},
    ProgramInfo{"call-phase-overview", one_two},
    ProgramInfo{"picture-response", one_to_six},
    ProgramInfo{"classification-drill", none, Records::first_last, HandsBack::wait, true, true},
    ProgramInfo{"matching-exercise", columns},
    ProgramInfo{"sales-call-report", none},
    ProgramInfo{"face-selection", none},
    ProgramInfo{"objectives-diagram", none},
    ProgramInfo{"text-entry", none, Records::none, HandsBack::wait, false},
    ProgramInfo{"picture-text-page", page_frames},
    ProgramInfo{"picture-set-page", none, Records::first},
    ProgramInfo{"visit-counter", one_two, Records::none, HandsBack::nothing},
    ProgramInfo{"scenario-setup", none, Records::none, HandsBack::as_left, false},
};

}  // namespace

std::span<const ProgramInfo> programs() {
  return table;
}

// The comparison is exact, including case.
const ProgramInfo* find_program(std::string_view name) {
  for (const ProgramInfo& program : table)
    if (program.name == name) return &program;
  return nullptr;
}

// The variant matters for one program only: matching-exercise pauses for "80" and not for "40" or
// any other text, whatever its table flag says.
bool performs_start_pause(const ProgramInfo& program, std::string_view variant) {
  // The graphics variant of the matching exercise has no pause.
  if (program.name == "matching-exercise") return variant == "80";
  return program.start_pause;
}

}  // namespace controller
