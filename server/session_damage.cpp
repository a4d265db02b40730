#include "server/session_damage.h"

#include "course/session_recovery.h"
#include "platform/session.h"

namespace server {

namespace {

// Where the save before the damaged one leaves the learner.
std::string earlier_place(const std::filesystem::path& file) {
  try {
    const auto previous = platform::load_previous_session(file);
    if (!previous) return "";
    if (const auto step = controller::step_of(previous->session))
      return ", at step " + std::to_string(*step) + ",";
  } catch (const platform::SessionError&) {
  }
  return "";
}

}  // namespace

std::optional<SessionDamage> session_damage(const std::filesystem::path& file) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return std::nullopt;
  try {
    platform::load_session(file);
    return std::nullopt;
  } catch (const platform::SessionDamaged& damaged) {
    return SessionDamage{true, damaged.what(),
                         "Their place could not be read: the last save is damaged; the save "
                         "before it" +
                             earlier_place(file) + " is whole"};
  } catch (const platform::SessionError& problem) {
    const std::string cause = problem.what();
    if (cause.find("damaged session file") == std::string::npos &&
        cause.find("not a session file") == std::string::npos)
      return std::nullopt;
    return SessionDamage{false, cause,
                         "Their place could not be read: the last save is damaged and no save "
                         "before it is whole; nothing was replaced"};
  }
}

bool is_damage_problem(std::string_view problem) {
  return problem == damaged_place_words || problem == lost_place_words;
}

}  // namespace server
