// Everything in a session as one JSON object: cells, screen, keyboard, program,
// and the course controller's place.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/session.h"

namespace tools {

nlohmann::ordered_json cells_json(const frame::Block& block);
nlohmann::ordered_json screen_json(const platform::Machine& machine);
nlohmann::ordered_json keyboard_json(const platform::Session& session);
nlohmann::ordered_json program_json(const platform::Session& session);
// The course controller's place in the block, or null when no course has begun.
nlohmann::ordered_json course_json(const frame::Block& block);
nlohmann::ordered_json session_json(const platform::Session& session);

}  // namespace tools
