/*
 * Turns a loaded session into one JSON object without changing the session. session_json calls one
 * builder for each part, and each builder can also be called alone for its part. The ordered JSON
 * type keeps the keys in the order they are added, so the output follows the order of the code and
 * of the cell table. Values that have no meaning at the moment, such as the name of a program when
 * none is recorded, become null.
 */
#include "tools/session_json.h"

#include "course/progress.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "tools/screen_view.h"
#include "tools/values.h"

namespace tools {

namespace {

using Json = nlohmann::ordered_json;

// `at` is passed apart from `info` so that the same code serves an element of an array, whose
// place differs from `info.at`.
Json cell_value(const frame::Block& block, const frame::CellInfo& info, std::size_t at) {
  switch (info.kind) {
    case frame::CellKind::number:
      return json_number(block.num(frame::NumCell{at}));
    case frame::CellKind::string:
      return platform::cp437_to_utf8(block.str(frame::StrCell{at}));
    case frame::CellKind::bytes:
      break;
  }
  return to_hex(block.bytes(frame::ByteArea{at, info.size}));
}

Json text_or_null(const std::string& text) {
  return text.empty() ? Json(nullptr) : Json(text);
}

}  // namespace

Json cells_json(const frame::Block& block) {
  Json cells = Json::object();
  for (const frame::CellInfo& info : frame::cell_table()) {
    if (!info.array) {
      cells[std::string(info.name)] = cell_value(block, info, info.at);
      continue;
    }
    Json list = Json::array();
    // Elements lie 4 bytes apart, so element 3 is read at info.at + 12.
    for (int i = 0; i < info.count; ++i)
      list.push_back(cell_value(block, info, info.at + 4 * static_cast<std::size_t>(i)));
    cells[std::string(info.name)] = std::move(list);
  }
  return cells;
}

Json screen_json(const platform::Machine& machine) {
  const bool graphics = machine.mode == platform::Mode::graphics;
  Json screen = Json::object();
  screen["mode"] = graphics ? "graphics" : "text";
  screen["width"] = machine.width;
  screen["rows"] = screen_rows(machine);
  // "text_fg" and "pixels" exist only for the graphics screen and "attrs" only for the text
  // screen; a reader should look at "mode" first.
  if (graphics) {
    screen["text_fg"] = graphics_text_colours(machine);
    screen["pixels"] = graphics_pixels(machine);
  } else {
    screen["attrs"] = screen_attributes(machine);
  }
  // A braced list of pairs that each start with a string becomes a JSON object, not an array.
  screen["cursor"] = {{"row", machine.cursor_row},
                      {"col", machine.cursor_column},
                      {"visible", machine.cursor_visible != 0},
                      {"start", machine.cursor_start},
                      {"stop", machine.cursor_stop}};
  screen["colours"] = {{"foreground", machine.foreground},
                       {"background", machine.background},
                       {"border", machine.border},
                       {"palette", machine.palette},
                       {"graphics_text", machine.graphics_text}};
  return screen;
}

Json keyboard_json(const platform::Session& session) {
  return {{"buffered", platform::format_key_bytes(buffered_key_bytes(session.machine))},
          {"script_left", session.key_script}};
}

Json program_json(const platform::Session& session) {
  // Before any program has run there is no state to name, so null is given.
  const bool ran = session.state != platform::ProgramState::none;
  return {{"last", text_or_null(session.last_program)},
          {"state", ran ? Json(std::string(platform::state_name(session.state))) : Json(nullptr)},
          {"fault", text_or_null(session.fault)}};
}

Json course_json(const frame::Block& block) {
  const controller::Progress place = controller::read_progress(block);
  if (!place.begun) return nullptr;
  const bool finished = place.phase == controller::Phase::finished;
  // Steps are counted from 0 in the block and from 1 here: a stored 0 is shown as 1. A finished
  // course has no current step, hence null, while "steps" is still given.
  return {{"step", finished ? Json(nullptr) : Json(place.step + 1)},
          {"steps", place.steps},
          {"id", text_or_null(place.id)},
          {"phase", std::string(controller::phase_name(place.phase))}};
}

Json session_json(const platform::Session& session) {
  return {{"cells", cells_json(session.block)},
          {"screen", screen_json(session.machine)},
          {"keyboard", keyboard_json(session)},
          {"program", program_json(session)},
          {"course", course_json(session.block)}};
}

}  // namespace tools
