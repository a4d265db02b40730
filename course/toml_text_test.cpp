#include "course/toml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text in every range escaped, beside it and the points between (U+00A0,
// U+3000): read back exactly as written, the escape's own code point too.
TEST(TomlText, StringsComeBackAsWrittenFromEveryRangeSwapped) {
  const std::string title =
      "Caf\u00e9 \u00a1\u0499 \u049a\u049b\u0893 \u2864\u2c05\u2c06\u2c07\u2c5d \u2c5e\u2fff"
      "\u3000\u3001\u3057 \uf72c\ufb04\ufb05\ufb26\ufefe \u00a0 \u20ac";
  const toml::table table = controller::parse_toml(
      "title = \"" + title + "\"\nlist = [\"" + title + "\", { name = \"" + title + "\" }]\n",
      "course.toml");
  EXPECT_EQ(table["title"].value_or(std::string()), title);
  EXPECT_EQ(table["list"][0].value_or(std::string()), title);
  EXPECT_EQ(table["list"][1]["name"].value_or(std::string()), title);
  const std::string marked = title + "\U000f0000\U000f00e9";
  EXPECT_EQ(
      controller::unescape_unsound_code_points(controller::escape_unsound_code_points(marked)),
      marked);
  const toml::table kept = controller::parse_toml("title = \"" + marked + "\"\n", "course.toml");
  EXPECT_EQ(kept["title"].value_or(std::string()), marked);
}

// A code point the library cannot classify where a blank may come is a
// parse error with its line, not undefined behaviour (the sanitizer build
// stops at the library's unreachable point without the swap).
TEST(TomlText, AStrayCharacterAfterAValueIsAParseError) {
  for (const std::string stray :
       {"\u00e9", "\u00bb", "\u078c", "\u2c5e", "\u3001", "\ufb26", "\ufefe"}) {
    SCOPED_TRACE(stray);
    try {
      (void)controller::parse_toml("title = \"x\"\nrow = 1 " + stray + "\n", "course.toml");
      ADD_FAILURE() << "parsed";
    } catch (const toml::parse_error& problem) {
      EXPECT_EQ(problem.source().begin.line, 2u);
    }
  }
}

}  // namespace
