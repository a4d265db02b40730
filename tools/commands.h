// The subcommands of `course`; each takes the arguments after its name and
// returns the exit status, or throws CommandError.
#pragma once

#include "tools/command.h"

namespace tools {

int session_new(Args args);
int session_set(Args args);
int session_get(Args args);
int session_show(Args args);
int session_recover(Args args);
int session_screenshot(Args args);
int run(Args args);
int play(Args args);
int course_check(Args args);
int course_list(Args args);
int course_build(Args args);
int course_new(Args args);
int storyboard(Args args);
int serve(Args args);
int learner(Args args);
int lesson_build(Args args);
int picture_convert(Args args);
int help_program(Args args);

// The options of each subcommand that has some, as the parser reads them.
extern const cli::Options session_new_options;
extern const cli::Options session_show_options;
extern const cli::Options run_options;
extern const cli::Options play_options;
extern const cli::Options build_options;
extern const cli::Options storyboard_options;
extern const cli::Options picture_convert_options;

}  // namespace tools
