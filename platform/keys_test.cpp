/*
 * Covers key notation in both directions, its error messages, and reading it one feed at a time,
 * then the code page 437 conversion that it rests on and the tune parser. Most checks compare
 * whole results, so they also fix the preferred spelling of a key and the exact wording of one
 * message.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include "frame/fault.h"
#include "platform/cp437.h"
#include "platform/music.h"

namespace platform {
namespace {

TEST(KeyNotation, ReadsEveryForm) {
  const auto feeds = parse_keys("a<Enter><F1><lt><65><0,72><ahead>xy</ahead>é");
  // Extended keys need an explicit length, since a C string would end at the NUL. Their second
  // bytes are characters here: ";" is 59, F1, and "H" is 72, Up.
  const std::vector<KeyFeed> expected{{"a"},      {"\r"},  {std::string("\0;", 2)},
                                      {"<"},      {"A"},   {std::string("\0H", 2)},
                                      {"x", "y"}, {"\x82"}};
  EXPECT_EQ(feeds, expected);
  // Formatting picks one spelling, so the text need not come back as it was written: <65> returns
  // as A and <0,72> as <Up>.
  EXPECT_EQ(format_keys(feeds), "a<Enter><F1><lt>A<Up><ahead>xy</ahead>é");
  EXPECT_EQ(format_key_bytes(std::string("q\0K\x1b", 4)), "q<Left><Esc>");
}

TEST(KeyNotation, RejectsWhatItCannotRead) {
  // <300> is above 255, <1,5> does not begin with 0, and the euro sign has no code in the code
  // page.
  for (const char* bad : {"<Foo>", "<", "<ahead>x", "</ahead>", "<300>", "<1,5>", "€"})
    EXPECT_THROW(parse_keys(bad), KeyNotationError) << bad;
}

TEST(KeyNotation, IsReadOnAFeedAtATimeFromWhereItStopped) {
  const std::string script = "a<ahead>bc</ahead><ahead></ahead><Enter>";
  std::size_t at = 0;
  EXPECT_EQ(next_feed(script, at), (KeyFeed{"a"}));
  EXPECT_EQ(script.substr(at), "<ahead>bc</ahead><ahead></ahead><Enter>");
  EXPECT_EQ(next_feed(script, at), (KeyFeed{"b", "c"}));
  EXPECT_EQ(next_feed(script, at), (KeyFeed{"\r"}));  // an empty group feeds nothing
  EXPECT_EQ(next_feed(script, at), KeyFeed{});
  EXPECT_EQ(at, script.size());
  EXPECT_EQ(check_keys(script), "");
  EXPECT_NE(check_keys("ab<ahead>x").find("<ahead> without </ahead>"), std::string::npos);
}

TEST(KeyNotation, AMessageNamesThePlaceAndNeverRepeatsTheWholeScript) {
  const std::string huge = "ab<" + std::string(130000, 'x') + ">";
  // The first script is one enormous token, which the message must cut short; the second is valid
  // up to its last byte, so only a position is given.
  for (const std::string& bad : {huge, std::string("ab") + std::string(130000, 'x') + "\xFF"}) {
    const std::string problem = check_keys(bad);
    EXPECT_LT(problem.size(), 120u) << problem.substr(0, 200);
    EXPECT_NE(problem, "");
    try {
      parse_keys(bad);
      ADD_FAILURE();
    } catch (const KeyNotationError& error) {
      EXPECT_EQ(error.what(), problem);
    }
  }
  EXPECT_EQ(check_keys("ab<Nope>"), "unknown key <Nope> at character 3 (write <lt> for \"<\")");
}

TEST(CodePage437, MapsBothWays) {
  EXPECT_EQ(cp437_to_utf8("\x01\xC9\xCD\xBB\xDB\x7F"), "☺╔═╗█⌂");
  EXPECT_EQ(utf8_to_cp437("☺╔═╗█⌂ü"), "\x01\xC9\xCD\xBB\xDB\x7F\x81");
  for (int code = 1; code < 256; ++code) {
    const std::string one(1, static_cast<char>(code));
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)), one) << code;
  }
  EXPECT_THROW(utf8_to_cp437("日本"), std::runtime_error);
}

TEST(Tunes, NotesOfTheMusicLanguage) {
  const auto notes = parse_tune("l4n5");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NEAR(notes[0].frequency, 41.2, 0.1);
  EXPECT_NEAR(notes[0].seconds + notes[0].gap, 0.5, 1e-9);  // a quarter at tempo 120
  const auto scale = parse_tune("T240 O3 L8 C D# E-. P16 N0 >A");
  ASSERT_EQ(scale.size(), 6u);
  EXPECT_NEAR(scale[0].frequency, 261.63, 0.01);
  // At tempo 240 a quarter lasts 60 / 240 = 0.25 s, an eighth 0.125 s, and the dot adds half of
  // that: 0.1875 s. Sound and gap together make up the length.
  EXPECT_NEAR(scale[2].seconds + scale[2].gap, 0.1875, 1e-9);  // a dotted eighth at 240
  EXPECT_EQ(scale[3].frequency, 0.0);
  EXPECT_NEAR(scale[5].frequency, 880.0, 0.01);
  for (const char* bad : {"N99", "Lx", "Q", "O9"})
    EXPECT_THROW(parse_tune(bad), frame::Fault) << bad;
}

}  // namespace
}  // namespace platform
