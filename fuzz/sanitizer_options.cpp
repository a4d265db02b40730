// The sanitizer build's defaults, linked into every executable there: the
// tests, `course`, the programs and the front ends start with them whatever
// environment runs them (ASAN_OPTIONS and friends still add to them).
// Leaks are checked; the reports that come from inside SDL's drivers are
// taken from the suppression file.
#include <cstdlib>

extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1";
}

extern "C" const char* __lsan_default_options() {
  return "suppressions=" COURSE_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

namespace {

// The window front end renders through SDL's software renderer here: the GL
// renderer loads the system's EGL driver, which SDL unloads again before the
// leak check, so that what the driver keeps is reported without a module name
// that a suppression could match. A variable set by the caller wins.
[[maybe_unused]] const bool software_rendering = [] {
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  return true;
}();

}  // namespace
