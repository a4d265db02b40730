// Everything in a session as one JSON object: cells, screen, keyboard, program.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/session.h"

namespace tools {

nlohmann::ordered_json cells_json(const frame::Block& block);
nlohmann::ordered_json screen_json(const platform::Machine& machine);
nlohmann::ordered_json keyboard_json(const platform::Session& session);
nlohmann::ordered_json program_json(const platform::Session& session);
nlohmann::ordered_json session_json(const platform::Session& session);

}  // namespace tools
