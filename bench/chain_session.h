// The session of a chain of plain program starts: visit-counter hands over to
// itself (no wait, a count it keeps), so that each start does nothing else.
#pragma once

#include <filesystem>
#include <string>

#include "platform/session.h"

namespace bench {

inline void save_chain_session(const std::filesystem::path& file, const std::string& programs,
                               const std::filesystem::path& printer_file) {
  platform::Session session = platform::new_session();
  session.programs = programs;
  session.printer = "file:" + printer_file.string();
  session.block.set(frame::cells::next_program, "visit-counter");
  session.block.set(frame::cells::module_arg[1], "1");
  session.block.set(frame::cells::module_arg[2], "5");
  session.block.set(frame::cells::module_arg[3], "20");
  platform::save_session(file, session);
}

}  // namespace bench
