// Face selection, run through `course run` with small lesson texts and
// picture files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// In face order: element n - 1 is the stem of face n's .scr file.
constexpr std::array<const char*, 6> picture_names{"man1", "fem1", "man2", "fem2", "man3", "fem3"};

// A 6x5 picture of face n in colour n % 3 + 1, in the put-image format.
std::string picture_of(int n) {
  // Faces 1 to 6 get colours 2, 3, 1, 2, 3, 1, so neighbouring numbers never share a colour and a
  // picture drawn for the wrong neighbour shows up.
  const auto c = static_cast<unsigned char>(n % 3 + 1);
  // The width is given in bits: 12 bits are 6 pixels of 2 bits. The length 4 is passed because the
  // header contains NUL bytes, which would end a plain C string.
  std::string bytes{"\x0C\x00\x05\x00", 4};
  for (int row = 0; row < 5; ++row) {
    // Multiplying by 0x55 repeats the colour in all four pixels of a byte: colour 2 gives 0xAA.
    // The second byte holds the last two pixels in its upper half, 0xA0 for colour 2.
    bytes += static_cast<char>(c * 0x55);
    bytes += static_cast<char>((c << 6) | (c << 4));
  }
  return bytes;
}

// Face 1's file is a memory image with its 7-byte header.
std::string file_of(int n) {
  return n == 1 ? std::string("\xFD\x00\xB8\x00\x00\x18\x00", 7) + picture_of(n) : picture_of(n);
}

// Lower case, to compare with what slot returns. The bytes are read as unsigned because a negative
// char would index outside the digits.
std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// A lesson, six small picture files and a session ready to run. scratch must stay declared before
// session, which is built from it, since members are initialised in the order of declaration.
struct Faces {
  Scratch scratch;
  Session session;
  explicit Faces(const std::vector<std::string>& records,
                 const std::vector<std::string>& extra = {})
      : session(scratch, Lesson{records},
                {"first_record=1", "last_record=" + std::to_string(records.size()),
                 "image_dir=" + (scratch.dir() / "pics").string() + "/", "exit_pause_mode=2",
                 "next_program=done"}) {
    std::filesystem::create_directories(scratch.dir() / "pics");
    for (int n = 1; n <= 6; ++n)
      scratch.write("pics/" + std::string(picture_names[n - 1]) + ".scr", file_of(n));
    // Set last, so a test can replace a value given above.
    if (!extra.empty()) session.set(extra);
  }
  // The tests expect status 0 when the program hands over, 3 when the keys end inside a turn and 4
  // for a fault.
  SessionRun run(const std::string& keys) const {
    return session.run("face-selection", keys, {"--stop-at", "done"});
  }
};

// The hex of a face picture slot, lower case.
std::string slot(const nlohmann::json& shown, const char* name) {
  std::string text = shown["cells"][name].get<std::string>();
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The separator is record 2 of 3, so the first turn fills slot 1 and the second, at the end of the
// lesson, slot 2.
TEST(FaceSelection, TwoTurnsFillBothSlotsAndTheFirstSetsThePronouns) {
  const Faces faces({"Pick the customer's face.", ">", "Now pick the manager."});
  // Turn 1: 2, then 5, Enter (the x typed with it is dropped before turn 2).
  // Turn 2: 5 again is refused with the message; 4 and Enter are taken.
  const SessionRun run = faces.run("25<ahead><Enter>x</ahead>54<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(events(run.trace, "beep").size(), 1u);
  const auto delays = events(run.trace, "delay");
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_EQ(delays[0]["steps"], 757);
  // The message has 24 characters, and the 24 blanks printed after it wipe exactly those.
  std::vector<std::string> row_25;
  for (const auto& event : events(run.trace, "print"))
    if (event["row"] == 25) row_25.push_back(event["text"].get<std::string>());
  EXPECT_EQ(row_25, (std::vector<std::string>{"Select a different face.", std::string(24, ' ')}));

  // These belong to face 5. The second choice, face 4, would give "she" and "her", so only the
  // first choice has set them.
  EXPECT_EQ(faces.session.get("subst[6]"), "he");
  EXPECT_EQ(faces.session.get("subst[7]"), "his");
  EXPECT_EQ(faces.session.get("pause_mode"), "2");
  EXPECT_EQ(faces.session.get("prompt_pos"), "2539");
  const nlohmann::json shown = faces.session.show();
  // A test picture is 14 bytes, 4 of header and 5 rows of 2, hence 28 hex digits.
  EXPECT_EQ(slot(shown, "face_slot_1").substr(0, 28), hex(picture_of(5)));
  EXPECT_EQ(slot(shown, "face_slot_2").substr(0, 28), hex(picture_of(4)));
  EXPECT_EQ(slot(shown, "face_slot_2").substr(28, 8), "00000000");

  // The text takes 21 columns, and the accepted digit stands at column 23 with a blank over the
  // "_" after it.
  EXPECT_EQ(marked_row(shown, 20).substr(0, 24), "Now pick the manager. 4 ");
  EXPECT_EQ(marked_row(shown, 4).substr(1, 3), " 1.");
  EXPECT_EQ(marked_row(shown, 13).substr(29, 3), " 5.");
  // The accepted faces 5 and 4 both keep colour 2. A label begins with a blank, so the colour is
  // read one column further, at the digit.
  for (int face : {1, 2, 3, 4, 5, 6}) {
    const int rows[] = {4, 12, 4, 13, 13, 4};
    const int columns[] = {2, 16, 28, 4, 30, 14};
    EXPECT_EQ(text_colour(shown, rows[face - 1], columns[face - 1] + 1),
              face == 4 || face == 5 ? '2' : '3')
        << face;
  }
  // The pictures at their places, the frame in colour 1.
  const int xs[] = {30, 140, 238, 40, 250, 125};
  const int ys[] = {10, 75, 10, 85, 85, 15};
  // The first and last pixel of each picture carry its colour and the pixel just right of it is
  // empty, which fixes place and width. Face 1 passes only if its file header is not drawn as
  // picture data.
  for (int face = 1; face <= 6; ++face) {
    EXPECT_EQ(pixel(shown, xs[face - 1], ys[face - 1]), static_cast<char>('0' + face % 3 + 1));
    EXPECT_EQ(pixel(shown, xs[face - 1] + 5, ys[face - 1] + 4),
              static_cast<char>('0' + face % 3 + 1));
    EXPECT_EQ(pixel(shown, xs[face - 1] + 6, ys[face - 1]), '0');
  }
  EXPECT_EQ(pixel(shown, 1, 1), '1');
  EXPECT_EQ(pixel(shown, 3, 147), '1');
  EXPECT_EQ(pixel(shown, 4, 146), '0');
  EXPECT_EQ(shown["screen"]["colours"]["palette"], 1);
}

// No case confirms a choice, so each run ends inside the turn and the screen shows what the last
// key left.
TEST(FaceSelection, ThePendingChoiceAtColumn23) {
  struct Case {
    const char* keys;
    const char* shown;  // columns 23 and 24 of the last text row, over its text
    std::size_t beeps;
  };
  // After "25" the later digit stands before the "_". Backspace after a digit blanks column 24,
  // but as the first key it only beeps, and the dot of the text stays there.
  const Case cases[] = {
      {"25", "5_", 0}, {"2<BS>", "_ ", 0}, {"<BS>", "_.", 1}, {"x<Enter>", "_.", 2}};
  // 8 characters and 31 dots fill 39 columns; the X is the 40th character and must not appear.
  const std::string long_line = "Line two" + std::string(31, '.') + "X";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Faces faces({"Line one", long_line});
    const SessionRun run = faces.run(c.keys);
    ASSERT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(events(run.trace, "beep").size(), c.beeps);
    const nlohmann::json shown = faces.session.show();
    EXPECT_EQ(marked_row(shown, 20).substr(0, 8), "Line one");
    EXPECT_EQ(marked_row(shown, 21).substr(22, 2), c.shown);
    EXPECT_EQ(marked_row(shown, 21).substr(30, 10), std::string(9, '.') + " ");  // cut to 39
  }
}

// The separator is itself the last record, so both turns fill slot 2: face 2 replaces face 1 there
// and slot 1 stays zero. The pronoun still comes from face 1.
TEST(FaceSelection, ASeparatorAtLastRecordFillsSlot2AndAsksAgain) {
  const Faces faces({"Choose.", ">"});
  const SessionRun run = faces.run("1<Enter>2<Enter>");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = faces.session.show();
  EXPECT_EQ(slot(shown, "face_slot_1"), std::string(2 * 2002, '0'));
  EXPECT_EQ(slot(shown, "face_slot_2").substr(0, 28), hex(picture_of(2)));
  EXPECT_EQ(faces.session.get("subst[6]"), "he");
  // The second turn has no text; the clearing starts at x 1, so what the
  // first turn's text left in column x 0 stays.
  EXPECT_EQ(marked_row(shown, 20).substr(1), std::string(39, ' '));
  EXPECT_EQ(text_colour(shown, 4, 3), '2');
  EXPECT_EQ(text_colour(shown, 12, 17), '2');
}

// The preset x and y show that both values are replaced. In the last case faces 6 and 1 use up the
// two turns, so the 5 added to the keys is left over.
TEST(FaceSelection, TheFirstChoiceGivesThePronouns) {
  struct Case {
    const char* keys;
    const char* subject;
    const char* possessive;
  };
  const Case cases[] = {
      {"4<Enter>", "she", "her"}, {"3<Enter>", "he", "his"}, {"6<Enter>1<Enter>", "she", "her"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const Faces faces({"First.", ">", "Second."}, {"subst[6]=x", "subst[7]=y"});
    const SessionRun run = faces.run(std::string(c.keys) + "5<Enter>");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(faces.session.get("subst[6]"), c.subject);
    EXPECT_EQ(faces.session.get("subst[7]"), c.possessive);
  }
}

// The extra settings make the program pause before the scene; q there ends it in text mode with
// the preset values and the slot untouched.
TEST(FaceSelection, QuitAtTheStartPauseChangesNothing) {
  const Faces faces({"Text."}, {"pause_mode=3", "prompt_text=Go", "prompt_pos=2570", "subst[6]=x"});
  const SessionRun run = faces.run("q");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json shown = faces.session.show();
  EXPECT_EQ(shown["screen"]["mode"], "text");
  EXPECT_EQ(faces.session.get("subst[6]"), "x");
  EXPECT_EQ(faces.session.get("prompt_pos"), "2570");
  EXPECT_EQ(slot(shown, "face_slot_1"), std::string(2 * 2002, '0'));
}

// The limits are passed by one: 1003 bytes against 1002, and 86 lines against 85. No keys are
// given, since each fault comes before the first choice.
TEST(FaceSelection, PicturesAndTextsBeyondTheirLimitsAreFaults) {
  struct Case {
    const char* name;
    const char* file;  // written over the face's file; "" removes it
    std::string contents;
    std::vector<std::string> records;
    const char* message;
  };
  const Case cases[] = {
      {"too large",
       "fem2.scr",
       std::string(1003, '\x01'),
       {"Text."},
       "holds 1003 bytes, more than the 1002 bytes"},
      {"missing", "man3.scr", "", {"Text."}, "no picture file"},
      {"long turn", "", "", std::vector<std::string>(86, "Line"), "line list:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Faces faces(c.records);
    const std::filesystem::path file = faces.scratch.dir() / "pics" / c.file;
    // The long turn names no file and has no contents, so all six pictures stay intact and the
    // fault can come only from its records.
    if (!c.contents.empty())
      faces.scratch.write("pics/" + std::string(c.file), c.contents);
    else if (*c.file != '\0')
      std::filesystem::remove(file);
    const SessionRun run = faces.run("");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("face-selection: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
