// A learner's session that cannot be read because its last save is damaged:
// what the learner is told (no technical words), what the trainer reads, and
// the loader's own message for the server's log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The learner's words when an earlier save is whole and when none is.
inline constexpr std::string_view damaged_place_words =
    "The course stopped: your place could not be read. Your trainer can bring it back; ask them, "
    "then try again.";
inline constexpr std::string_view lost_place_words =
    "The course stopped: your place could not be read, and no earlier copy of it is whole. Your "
    "trainer can see this; ask them what to do.";

struct SessionDamage {
  bool recoverable = false;  // an earlier save is whole
  std::string cause;         // the loader's message: the file and what is wrong
  std::string for_trainer;   // "Their place could not be read: ..."
  std::string_view for_learner() const {
    return recoverable ? damaged_place_words : lost_place_words;
  }
};

// nullopt when the session reads, is not there, or cannot be opened for
// another reason than damage (a busy system, say).
std::optional<SessionDamage> session_damage(const std::filesystem::path& file);

// Whether a recorded problem is one of the words above.
bool is_damage_problem(std::string_view problem);

}  // namespace server
