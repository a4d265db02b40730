# Writes OUT, a C++ file that holds each of FILES (the program pages of
# docs/programs/, NAME.md) as a byte array, found by NAME through
# tools::program_pages().
set(body "// Made by the build from docs/programs/: do not edit.\n#include \"tools/program_pages.h\"\n\nnamespace tools {\nnamespace {\n")
set(table "")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
list(SORT FILES)
foreach(file ${FILES})
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char page_${index}[] = {${bytes}0};\n")
  string(APPEND table "      {\"${name}\", std::string_view(reinterpret_cast<const char*>(page_${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
# One entry more than the pages, so that the table is never empty.
string(APPEND body "}  // namespace\n\nstd::span<const ProgramPage> program_pages() {\n  static const ProgramPage table[] = {\n${table}      {},\n  };\n  return std::span(table, ${index});\n}\n\n}  // namespace tools\n")
file(WRITE ${OUT} "${body}")
