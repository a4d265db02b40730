# The code page 437 glyph tables, generated at build time from Debian's console
# fonts by fontgen (a program of this build run on the build machine). Each code
# is taken from the first font of its height that has a glyph of its own for it
# (a font in code page order first: the Unicode tables of the others show some
# characters, the double box lines among them, with another's glyph); fontgen
# fails the build naming any code that no font has.
find_package(ZLIB REQUIRED)

set(COURSE_CONSOLE_FONTS /usr/share/consolefonts CACHE PATH "Folder of the console fonts")

set(course_fontgen_args)
set(course_fontgen_fonts)
# course_font(ROWS FILE PACKAGE [ORDER]): a font of 8 or 16 rows; ORDER cp437 or
# cp865 for a font whose glyphs are in that code page's order (its Unicode
# table, if any, is not used).
function(course_font rows file package)
  set(path ${COURSE_CONSOLE_FONTS}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "Console font ${path} is missing: install the Debian package ${package}")
  endif()
  set(argument ${path})
  if(ARGC GREATER 3)
    set(argument ${ARGV3}:${path})
  endif()
  set(course_fontgen_args ${course_fontgen_args} --${rows} ${argument} PARENT_SCOPE)
  set(course_fontgen_fonts ${course_fontgen_fonts} ${path} PARENT_SCOPE)
endfunction()

course_font(8 cp865-8x8.psf.gz console-data cp865)
course_font(8 Uni2-VGA8.psf.gz console-setup-linux)
course_font(16 default8x16.psf.gz console-data cp437)
course_font(16 Uni2-VGA16.psf.gz console-setup-linux)

add_executable(fontgen fontgen.cpp)
target_link_libraries(fontgen PRIVATE ZLIB::ZLIB)
# Not a program of the course: keep it out of the program directory.
set_target_properties(fontgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(course_font_data ${CMAKE_CURRENT_BINARY_DIR}/font_data.cpp)
add_custom_command(
  OUTPUT ${course_font_data}
  COMMAND fontgen ${course_font_data} ${course_fontgen_args}
  DEPENDS fontgen ${course_fontgen_fonts}
  COMMENT "Generating the code page 437 glyph tables from the console fonts"
  VERBATIM)
target_sources(platform PRIVATE ${course_font_data})
