/*
 * Applies one NAME=VALUE string to a session. The string is split at the first '=', the form of
 * the name decides which setter runs, and the setter parses the value and writes it straight into
 * the session. Errors travel up as exceptions, and apply_assignment rethrows them as NameError
 * with the quoted assignment in front, so the setters need not repeat it. The string descriptors
 * are checked only after the write, and nothing is rolled back when a step fails.
 */
#include "tools/assignments.h"

#include <sys/stat.h>

#include <exception>

#include "frame/fault.h"
#include "platform/cp437.h"
#include "platform/file_read.h"
#include "platform/screen.h"
#include "tools/command.h"
#include "tools/names.h"
#include "tools/settings.h"
#include "tools/values.h"

namespace tools {

namespace {

// Conversion errors become NameError here because apply_assignment catches only NameError and
// frame::Fault; another exception would pass it without the quoted assignment.
std::string cp437_text(std::string_view value) {
  try {
    return platform::utf8_to_cp437(value);
  } catch (const std::exception& problem) {
    throw NameError(problem.what());
  }
}

// Writes from the start of the place. A shorter value leaves the rest as it was: "0A0B" in an area
// of 4 bytes changes the first two. The size test must come before the copy, which checks no
// bounds itself.
void set_bytes(frame::Block& block, const BlockPlace& place, std::string_view value,
               std::string_view name) {
  const auto bytes = from_hex(value);
  if (!bytes) throw NameError("\"" + std::string(name) + "\" takes hex digits, two a byte");
  if (bytes->size() > place.size)
    throw NameError(std::to_string(bytes->size()) + " bytes do not fit " + std::string(name) +
                    " (" + std::to_string(place.size) + " bytes)");
  std::copy(bytes->begin(), bytes->end(), block.image().begin() + static_cast<long>(place.at));
}

void set_cell(frame::Block& block, const BlockPlace& place, std::string_view value,
              std::string_view name) {
  switch (place.kind) {
    case frame::CellKind::number: {
      const auto number = parse_number(value);
      if (!number) throw NameError("\"" + std::string(value) + "\" is not a decimal number");
      block.set(frame::NumCell{place.at}, *number);
      return;
    }
    case frame::CellKind::string:
      block.set(frame::StrCell{place.at}, cp437_text(value));
      return;
    case frame::CellKind::bytes:
      set_bytes(block, place, value, name);
      return;
  }
}

void set_setting(platform::Session& session, Setting setting, std::string_view value) {
  switch (setting) {
    case Setting::lesson:
      // A session without a lesson file is allowed: a program that reads a
      // record then faults.
      session.lesson = value.empty() ? std::string() : absolute_path(value).string();
      // Only something that exists and is not a regular file is refused. A path that stat cannot
      // examine is accepted, so the lesson may be set before its file is there.
      if (struct stat info{}; !session.lesson.empty() && stat(session.lesson.c_str(), &info) == 0 &&
                              !S_ISREG(info.st_mode))
        throw NameError("lesson: " + session.lesson + " is " +
                        std::string(platform::file_type_name(info.st_mode)) + ", not a file");
      return;
    case Setting::printer:
      session.printer = printer_setting(value);
      session.printed_bytes = 0;  // a new printer starts its count afresh
      return;
    case Setting::programs:
      if (value.empty()) throw NameError("programs needs a directory");
      session.programs = absolute_path(value).string();
      return;
    case Setting::speed: {
      const auto speed = parse_number(value);
      if (!speed || *speed < 0)
        throw NameError("speed takes the milliseconds of a delay step, a number >= 0");
      session.speed = *speed;
      return;
    }
    case Setting::course:
      // The compiled course that course-controller drives; "" for none.
      session.course = value.empty() ? std::string() : absolute_path(value).string();
      return;
  }
}

void select_screen(platform::Machine& machine, std::string_view value) {
  if (value == "text80") {
    platform::select_text_screen(machine, 80);
  } else if (value == "text40") {
    platform::select_text_screen(machine, 40);
  } else if (value == "graphics") {
    platform::select_graphics_screen(machine);
  } else {
    throw NameError("screen is text80, text40 or graphics");
  }
  // Reached only after a screen was selected; an unknown value has thrown by now.
  platform::touch(machine);
}

// screen@ROW,COL=TEXT: TEXT printed from that place in the current colours.
void print_at(platform::Machine& machine, std::string_view place, std::string_view value) {
  // "5,10" gives row 5 and column 10. Without a comma the whole place is parsed as the row, and
  // the empty column leads to the usage message.
  const auto comma = place.find(',');
  const auto row = parse_count(place.substr(0, comma));
  const auto column =
      comma == std::string_view::npos ? std::nullopt : parse_count(place.substr(comma + 1));
  if (!row || !column) throw NameError("write screen@ROW,COL=TEXT");
  const int width = machine.width;
  // Rows and columns count from 1. The range test must precede the casts to std::uint8_t below,
  // which would turn row 257 into row 1.
  if (*row < 1 || *row > platform::text_rows || *column < 1 ||
      *column > static_cast<std::size_t>(width))
    throw NameError("row " + std::to_string(*row) + ", column " + std::to_string(*column) +
                    " is outside the screen (rows 1 to " + std::to_string(platform::text_rows) +
                    ", columns 1 to " + std::to_string(width) + ")");
  // Converted before the cursor moves, so a text that cannot be converted leaves the cursor where
  // it was.
  const std::string text = cp437_text(value);
  machine.cursor_row = static_cast<std::uint8_t>(*row);
  machine.cursor_column = static_cast<std::uint8_t>(*column);
  // A wrap left pending by earlier printing belongs to the old cursor position and must not act at
  // the new one.
  machine.wrap_pending = 0;
  platform::print_text(machine, text, false);
  platform::touch(machine);
}

// The first match wins: the screen forms, then settings, then raw bytes, then cells. A cell that
// shares its name with a setting therefore cannot be reached from here.
void apply(platform::Session& session, std::string_view name, std::string_view value) {
  if (name == "screen") return select_screen(session.machine, value);
  if (name.starts_with("screen@")) return print_at(session.machine, name.substr(7), value);
  if (const auto setting = find_setting(name)) return set_setting(session, *setting, value);
  if (name.starts_with("raw:")) {
    // The digits are decoded before the lookup because find_raw needs the number of bytes;
    // set_bytes then decodes the value again for the write.
    const auto bytes = from_hex(value);
    if (!bytes) throw NameError("raw bytes are hex digits, two a byte");
    const auto place = find_raw(name, bytes->size());
    set_bytes(session.block, *place, value, name);
    return;
  }
  if (const auto place = find_block_cell(name)) return set_cell(session.block, *place, value, name);
  throw NameError("no cell or setting is named \"" + std::string(name) + "\"");
}

}  // namespace

void apply_assignment(platform::Session& session, std::string_view assignment) {
  // Later equals signs belong to the value: "screen@1,1=A=B" prints "A=B". An empty name is
  // refused, but an empty value is passed on, as "lesson=" uses it to clear the lesson.
  const auto equals = assignment.find('=');
  const std::string quoted = "\"" + std::string(assignment) + "\": ";
  if (equals == std::string_view::npos || equals == 0) throw NameError(quoted + "write NAME=VALUE");
  try {
    apply(session, assignment.substr(0, equals), assignment.substr(equals + 1));
  } catch (const NameError& problem) {
    throw NameError(quoted + problem.what());
  } catch (const frame::Fault& problem) {
    throw NameError(quoted + problem.what());
  }
  // A raw write must leave every string descriptor pointing into the string space.
  if (const std::string problem = session.block.check_descriptors(); !problem.empty())
    throw NameError(quoted + problem);
}

}  // namespace tools
