# Builds for the checks that run beside the normal tests:
#   COURSE_SANITIZE  every program and test under AddressSanitizer and
#                    UndefinedBehaviorSanitizer, with the standard library's
#                    index checks on (the lesson programs are linked
#                    dynamically: the sanitizers do not mix with -static);
#   COURSE_FUZZ      the libFuzzer targets of fuzz/ (clang only); the frame and
#                    the virtual PC are built with the same instrumentation and
#                    nothing else is built.
option(COURSE_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(COURSE_FUZZ "Build the libFuzzer targets (clang)" OFF)

set(course_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
if(COURSE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "COURSE_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(${course_sanitizers} -fsanitize=fuzzer-no-link)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
  set(COURSE_TESTS OFF CACHE BOOL "Build the tests" FORCE)
  set(COURSE_BENCHMARKS OFF CACHE BOOL "Build the benchmarks" FORCE)
elseif(COURSE_SANITIZE)
  add_compile_options(${course_sanitizers})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
  set(COURSE_BENCHMARKS OFF CACHE BOOL "Build the benchmarks" FORCE)
  # The sanitizers' options and the suppression file, built into every
  # executable (fuzz/sanitizer_options.cpp).
  add_library(course_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/fuzz/sanitizer_options.cpp)
  target_compile_definitions(course_sanitizer_options
                             PRIVATE COURSE_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/fuzz/lsan.supp")
  link_libraries(course_sanitizer_options)
endif()
