// course play: the help text of the subcommand (the subcommand is in commands.h).
#pragma once

#include <string_view>

namespace tools {

extern const std::string_view help_play_session;

}  // namespace tools
