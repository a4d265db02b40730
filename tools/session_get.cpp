// course session get FILE NAME...
#include <iostream>
#include <vector>

#include "platform/cp437.h"
#include "tools/commands.h"
#include "tools/names.h"
#include "tools/values.h"

namespace tools {

namespace {

// The switch has no default, so a compiler can warn when a new setting is not handled; the empty
// return after it is reached only by a value outside the cases.
std::string setting_value(const platform::SessionCells& session, Setting setting) {
  switch (setting) {
    case Setting::lesson:
      return session.lesson;
    case Setting::printer:
      return session.printer;
    case Setting::programs:
      return session.programs;
    case Setting::speed:
      return format_number(session.speed);
    case Setting::course:
      return session.course;
  }
  return {};
}

// Numbers and strings are decoded from the block, strings from code page 437 to UTF-8. Bytes leave
// the switch and are written as hex, with the length taken from `place`, since a name may carry
// its own length.
std::string block_value(const frame::Block& block, const BlockPlace& place) {
  switch (place.kind) {
    case frame::CellKind::number:
      return format_number(block.num(frame::NumCell{place.at}));
    case frame::CellKind::string:
      return platform::cp437_to_utf8(block.str(frame::StrCell{place.at}));
    case frame::CellKind::bytes:
      break;
  }
  return to_hex(std::span(block.image()).subspan(place.at, place.size));
}

// The order decides what a name means: a setting comes first, then a raw name with a length, then
// a cell of the block. A cell named like a setting would not be reached.
std::string value_of(const platform::SessionCells& session, const std::string& name) {
  if (const auto setting = find_setting(name)) return setting_value(session, *setting);
  if (const auto place = find_raw_with_length(name)) return block_value(session.block, *place);
  if (const auto place = find_block_cell(name)) return block_value(session.block, *place);
  throw NameError("no cell or setting is named \"" + name + "\"");
}

}  // namespace

int session_get(Args given) {
  const std::vector<std::string> words = read_words(given);
  // `args` is a view into `words`, which must therefore stay alive and unchanged until the end.
  const Args args = words;
  if (args.empty()) usage_error("missing FILE");
  if (args.size() == 1) usage_error("missing NAME");
  // The block and the settings only: the machine state is not read.
  platform::SessionCells session;
  try {
    session = platform::load_session_cells(args[0]);
  } catch (const std::exception& problem) {
    throw CommandError(exit_failure, problem.what());
  }
  // Every name is checked before anything is printed.
  std::vector<std::string> values;
  // One bad name throws here and none of the values is printed. It ends with the usage status,
  // unlike a file that cannot be loaded.
  for (const std::string& name : args.subspan(1)) {
    try {
      values.push_back(value_of(session, name));
    } catch (const NameError& problem) {
      throw CommandError(exit_usage, problem.what());
    }
  }
  for (const std::string& value : values) std::cout << value << '\n';
  return exit_ok;
}

}  // namespace tools
