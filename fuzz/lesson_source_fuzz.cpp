// The lesson source reader on any text. A source that reads gives a lesson
// file of its records, 40 bytes each; where its records can be written back
// as a source, that source reads to the same records.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "course/lesson_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  authoring::LessonSource source;
  try {
    source = authoring::parse_lesson_source(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.src");
  } catch (const authoring::SourceError& problems) {
    if (problems.problems().empty()) std::abort();  // a refusal says why
    return 0;
  }
  const std::string file = source.lesson_file();
  if (file.size() != source.records.size() * authoring::record_size) std::abort();
  for (const auto& [label, record] : source.labels)
    if (record < 1 || record > source.records.size()) std::abort();
  std::string again;
  try {
    again = authoring::format_lesson_source(file);
  } catch (const std::runtime_error&) {
    return 0;  // a record with a byte no source can show
  }
  if (authoring::parse_lesson_source(again, "again.src").records != source.records) std::abort();
  return 0;
}
