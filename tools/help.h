// The help texts of `course` and its subcommands.
#pragma once

#include <string_view>

namespace tools {

// The extern is needed on these declarations: without it each source that includes the header
// would have its own private const object, and one without an initial value is not the text
// defined in help.cpp.
extern const std::string_view help_course;
extern const std::string_view help_session;
extern const std::string_view help_session_new;
extern const std::string_view help_session_set;
extern const std::string_view help_session_get;
extern const std::string_view help_session_show;
extern const std::string_view help_session_screenshot;
extern const std::string_view help_session_recover;
extern const std::string_view help_run;
extern const std::string_view help_check;
extern const std::string_view help_list;
extern const std::string_view help_build;
extern const std::string_view help_new;
extern const std::string_view help_storyboard;
// Like help_session, help_picture and help_help, a group page; the details are in the page of the
// subcommand.
extern const std::string_view help_lesson;
extern const std::string_view help_lesson_build;
extern const std::string_view help_picture;
extern const std::string_view help_picture_convert;
extern const std::string_view help_help;
extern const std::string_view help_help_program;

}  // namespace tools
