#include "server/progress.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "frame/block.h"
#include "platform/session.h"

namespace server {

void read_progress(const std::filesystem::path& session_file, const Course&, Progress& progress) {
  std::error_code missing;
  if (!std::filesystem::exists(session_file, missing)) return;
  const platform::Session session = platform::load_session(session_file);
  const frame::Block& block = session.block;
  nlohmann::json results = nlohmann::json::object();
  // The status entries the programs set (12 to 30) and the visit count.
  for (int entry = 10; entry <= 30; ++entry) {
    const double value = block.num(frame::cells::status_table[entry]);
    if (value != 0) results["status_table[" + std::to_string(entry) + "]"] = std::lround(value);
  }
  if (const double visits = block.num(frame::cells::visit_count); visits != 0)
    results["visit_count"] = std::lround(visits);
  progress.results = results.dump();
  progress.step = session.last_program;
  auto report = session_file;
  report.replace_extension(".pdf");
  if (std::filesystem::exists(report, missing)) progress.report = report.string();
  progress.finished = session.state == platform::ProgramState::ended ||
                      (session.state == platform::ProgramState::handed_over &&
                       block.str(frame::cells::next_program).empty());
}

}  // namespace server
