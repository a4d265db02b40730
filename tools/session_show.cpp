// course session show FILE [--json]
#include <algorithm>
#include <array>
#include <iostream>

#include "course/progress.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "tools/commands.h"
#include "tools/screen_view.h"
#include "tools/session_json.h"
#include "tools/values.h"

namespace tools {

namespace {

// A byte area in the text dump: its bytes up to the last one that is not 0.
std::string bytes_summary(std::span<const std::uint8_t> bytes) {
  // Searches from the end. For the bytes 5 0 7 0 0 it stops at the 7, and the distance to rend()
  // below gives 3 used bytes; if all are 0 it gives 0.
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](auto b) { return b != 0; });
  const auto used = static_cast<std::size_t>(bytes.rend() - last);
  constexpr std::size_t shown = 32;
  // At most 32 bytes are shown. The smaller of the two numbers keeps first() within the area when
  // fewer are used.
  std::string text = to_hex(bytes.first(std::min(used, shown)));
  if (used > shown) text += "... (" + std::to_string(used) + " bytes up to the last nonzero one)";
  return text;
}

// "name = value" for a cell that is not 0 or empty.
void print_cell(std::ostream& out, const frame::Block& block, const frame::CellInfo& info,
                std::size_t at, const std::string& name) {
  // Each kind has its own test for emptiness and prints nothing when it holds, so the dump lists
  // only cells that carry something.
  switch (info.kind) {
    case frame::CellKind::number:
      if (const double value = block.num(frame::NumCell{at}); value != 0.0)
        out << "  " << name << " = " << format_number(value) << '\n';
      return;
    case frame::CellKind::string:
      if (const std::string text = block.str(frame::StrCell{at}); !text.empty())
        out << "  " << name << " = \"" << platform::cp437_to_utf8(text) << "\"\n";
      return;
    case frame::CellKind::bytes: {
      const auto bytes = block.bytes(frame::ByteArea{at, info.size});
      // Because of this test bytes_summary gets at least one nonzero byte here, and the line never
      // ends in an empty value.
      if (std::any_of(bytes.begin(), bytes.end(), [](auto b) { return b != 0; }))
        out << "  " << name << " = " << bytes_summary(bytes) << '\n';
      return;
    }
  }
}

// Writes the screen, the cells, the keyboard, the program, the settings and, once a course has
// begun, its place. Fault and course setting are added only when they are not empty.
void print_text_dump(std::ostream& out, const platform::Session& session) {
  const platform::Machine& m = session.machine;
  const bool graphics = m.mode == platform::Mode::graphics;
  // int{} makes the stream write a number; a field of a byte type would otherwise come out as a
  // character.
  out << "screen: " << (graphics ? "graphics" : "text") << ", " << int{m.width} << " columns";
  if (graphics) {
    out << ", background " << int{m.background} << ", palette " << int{m.palette}
        << ", text colour " << int{m.graphics_text};
  } else {
    out << ", colour " << int{m.foreground} << " on " << int{m.background} << ", border "
        << int{m.border};
  }
  out << "; cursor at row " << int{m.cursor_row} << ", column " << int{m.cursor_column}
      << (m.cursor_visible ? ", shown" : ", hidden") << '\n';
  // One dash for each column, with a "+" above and below the "|" that encloses each row.
  const std::string rule = "+" + std::string(m.width, '-') + "+\n";
  out << rule;
  for (const std::string& row : screen_rows(m)) out << '|' << row << "|\n";
  out << rule;

  out << "cells (those not 0 or empty):\n";
  for (const frame::CellInfo& info : frame::cell_table()) {
    // A cell that is not an array goes through the same loop but gets no index in its name. In an
    // array, element 2 is printed as name[2] and read 8 bytes after info.at.
    for (int i = 0; i < info.count; ++i) {
      const std::string name =
          std::string(info.name) + (info.array ? "[" + std::to_string(i) + "]" : std::string());
      print_cell(out, session.block, info, info.at + 4 * static_cast<std::size_t>(i), name);
    }
  }
  out << "keyboard: buffered \"" << platform::format_key_bytes(buffered_key_bytes(m))
      << "\", script left \"" << session.key_script << "\"\n";
  out << "program: last \"" << session.last_program << "\", state "
      << platform::state_name(session.state);
  if (!session.fault.empty()) out << ", fault: " << session.fault;
  out << '\n';
  out << "settings: lesson \"" << session.lesson << "\", printer \"" << session.printer
      << "\", programs \"" << session.programs << "\", speed " << format_number(session.speed)
      << " ms a step";
  if (!session.course.empty()) out << ", course \"" << session.course << '"';
  out << '\n';
  // Nothing at all is printed for a course that has not begun. The step is stored from 0, so a
  // stored 2 of 5 is printed as "step 3 of 5".
  if (const controller::Progress place = controller::read_progress(session.block); place.begun) {
    if (place.phase == controller::Phase::finished) {
      out << "course: finished, " << place.steps << " steps\n";
    } else {
      out << "course: step " << place.step + 1 << " of " << place.steps;
      if (!place.id.empty()) out << " \"" << place.id << '"';
      out << ", " << controller::phase_name(place.phase) << '\n';
    }
  }
}

}  // namespace

namespace {

constexpr std::array options{cli::Option{"--json", "", "one JSON object"}};

}  // namespace

const cli::Options session_show_options = options;

int session_show(Args args) {
  bool json = false;
  // The function given to read_options returns false for anything but --json, which takes no
  // value, so the second parameter has no name.
  const std::vector<std::string> files =
      read_options(args, options, [&](const std::string& option, const OptionValue&) {
        if (option != "--json") return false;
        json = true;
        return true;
      });
  if (files.empty()) usage_error("missing FILE");
  if (files.size() > 1) usage_error("one FILE only, found \"" + files[1] + "\" too");
  const std::string& file = files[0];
  const platform::Session session = load(file);
  if (json) {
    // dump() without an indent puts the whole object on one line.
    std::cout << session_json(session).dump() << '\n';
  } else {
    print_text_dump(std::cout, session);
  }
  return exit_ok;
}

}  // namespace tools
