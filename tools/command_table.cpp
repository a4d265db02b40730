/*
 * Builds the two tables that describe the command line and hands them out as spans. Each function
 * fills a static local on its first call, so the spans stay valid until the program ends. Row
 * order matters, because the completion offers the words in that order. A group word used in a
 * subcommand row needs an entry in the group table too, since the completion writes its
 * second-word branches from there.
 */
#include "tools/command_table.h"

#include <array>
#include <vector>

#include "tools/commands.h"
#include "tools/help.h"
#include "tools/play_request.h"
#include "course/server_options.h"

namespace tools {

std::span<const Subcommand> subcommands() {
  // Rows copy option lists defined in other source files, whose order of initialisation is
  // unspecified. Filling the table on first use, not at namespace scope, lets those lists be set
  // up first.
  static const std::vector<Subcommand> table = [] {
    std::vector<Subcommand> all{
        Subcommand{"session", "new", session_new, help_session_new, session_new_options},
        Subcommand{"session", "set", session_set, help_session_set, {}},
        Subcommand{"session", "get", session_get, help_session_get, {}},
        Subcommand{"session", "show", session_show, help_session_show, session_show_options},
        Subcommand{"session", "screenshot", session_screenshot, help_session_screenshot, {}},
        Subcommand{"session", "recover", session_recover, help_session_recover, {}},
        Subcommand{"", "run", run, help_run, run_options},
        Subcommand{"", "play", play, help_play_session, play_options},
        Subcommand{"", "check", course_check, help_check, {}},
        Subcommand{"", "list", course_list, help_list, {}},
        Subcommand{"", "build", course_build, help_build, build_options},
        Subcommand{"", "new", course_new, help_new, {}},
        Subcommand{"", "storyboard", storyboard, help_storyboard, storyboard_options},
        Subcommand{"lesson", "build", lesson_build, help_lesson_build, {}},
        Subcommand{"picture", "convert", picture_convert, help_picture_convert,
                   picture_convert_options},
        Subcommand{"help", "program", help_program, help_help_program, {}},
        // The server and its accounts live in their own executable, which
        // reads their command line with the same parser.
        Subcommand{"", "serve", serve, "", cli::serve_options},
    };
    // Every action shares one handler and one option list; only the name differs, and the row
    // keeps a view of it.
    for (const std::string_view action : cli::learner_actions)
      all.push_back(Subcommand{"learner", action, learner, "", cli::learner_options});
    return all;
  }();
  return table;
}

std::span<const Group> groups() {
  static const std::array table{
      Group{"session", help_session}, Group{"lesson", help_lesson}, Group{"picture", help_picture},
      Group{"help", help_help},       Group{"learner", ""},
  };
  return table;
}

}  // namespace tools
