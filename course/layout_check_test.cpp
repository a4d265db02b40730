// The layout checks on small lesson sources: a sound text of each program
// gives no warning, and each fault an author makes is reported at its line.
#include "course/layout_check.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "course/lesson_source.h"

namespace {

using authoring::LayoutRun;
using authoring::LayoutWarning;

// The line number check() puts into each run. A warning about the run as a whole, not about one of
// its records, is expected at this line of course.toml.
constexpr std::size_t script_line = 7;

// One run with its lesson text in a form a test can write down. The labels stand in for record
// numbers, which check() looks up after parsing. The members without a default come first, so a
// test can give program, arguments and source alone.
struct Fixture {
  std::string program;
  // Pairs of a module_arg index and its value. check() assigns them in order, so a later pair with
  // the same index replaces an earlier one; with_args depends on this.
  std::vector<std::pair<int, std::string>> args;
  std::vector<std::string> source;  // one line of the lesson source each
  // A label line such as "[begin]" names the record of the line below it. The line after "[end]"
  // is therefore the last record the run reads, not text outside it.
  std::string first = "begin";      // labels
  std::string last = "end";
  std::pair<int, int> shared_picture{0, 0};  // width and height in pixels
  // picture-set-page: the sizes of its four pictures (width and height)
  std::array<std::pair<int, int>, 4> set_pictures{};
};

// The fixture is taken by value here and in the helpers below, so each case changes its own copy
// and the sound text stays as it was for the next case.
Fixture with_set_pictures(Fixture fixture, std::array<std::pair<int, int>, 4> sizes) {
  fixture.set_pictures = sizes;
  return fixture;
}

// The lines of a fixture with the first line holding `old` replaced by the
// given lines.
Fixture with(Fixture fixture, const std::string& old, const std::vector<std::string>& lines) {
  // The search is for a substring and stops at the first hit, so `old` must not occur in an
  // earlier line. In the sales call report " and goes on." stands in all seven blocks, and only
  // block 1 is changed.
  auto& source = fixture.source;
  for (auto at = source.begin(); at != source.end(); ++at)
    if (at->find(old) != std::string::npos) {
      // erase returns the position of the line that followed, so inserting there puts the new
      // lines in the old one's place. An empty list just deletes the line. The loop has to end
      // here, because both calls invalidate its iterators.
      at = source.erase(at);
      source.insert(at, lines.begin(), lines.end());
      return fixture;
    }
  // This marks the test as failed but does not stop it; the case goes on with the unchanged text.
  ADD_FAILURE() << "no line holds " << old;
  return fixture;
}

// Appending is enough to override a value: {2, "3"} followed by {2, "25"} leaves module_arg 2 at
// "25".
Fixture with_args(Fixture fixture, std::vector<std::pair<int, std::string>> args) {
  for (auto& arg : args) fixture.args.push_back(std::move(arg));
  return fixture;
}

// Elements other than 3 stay at 0, so the cases use only &3. It counts as 30 characters wherever a
// check fills placeholders: "Ask &3:" is three characters of source text around it and becomes 4 +
// 30 + 1 = 35.
authoring::SubstLengths subst_lengths() {
  authoring::SubstLengths lengths{};
  lengths[3] = 30;  // the contact's name, as a question of length 30 allows
  return lengths;
}

// Turns a fixture into the arguments of check_layout. It goes through the real lesson parser, so
// the line numbers in the warnings come from the parser's own table and not from the test.
std::vector<LayoutWarning> check(const Fixture& fixture) {
  std::string text;
  // Each element becomes exactly one line of text, so element i is source line i + 1. line_of
  // counts on that.
  for (const std::string& line : fixture.source) text += line + "\n";
  const authoring::LessonSource source = authoring::parse_lesson_source(text, "lesson.src");
  authoring::LessonRecords lesson{"lesson.src", source.records, source.lines};
  LayoutRun run;
  run.program = fixture.program;
  // The array does not check its index, so the indexes in a fixture must lie between 0 and 30.
  for (const auto& [i, value] : fixture.args) run.args[static_cast<std::size_t>(i)] = value;
  // Labels are resolved only now, because replacing lines in a case shifts the records behind
  // them. A fixture whose whole source is replaced must still contain both labels.
  run.first_record = static_cast<int>(source.record_of(fixture.first));
  run.last_record = static_cast<int>(source.record_of(fixture.last));
  run.shared_picture_width = fixture.shared_picture.first;
  run.shared_picture_height = fixture.shared_picture.second;
  for (std::size_t k = 0; k < 4; ++k) {
    run.set_picture_widths[k] = fixture.set_pictures[k].first;
    run.set_picture_heights[k] = fixture.set_pictures[k].second;
  }
  run.script_file = "course.toml";
  run.script_line = script_line;
  return authoring::check_layout(run, lesson, subst_lengths());
}

// The source line of the first line that holds `fragment`.
std::size_t line_of(const Fixture& fixture, const std::string& fragment) {
  // When a line is repeated, the first copy counts. This suits the block warnings, which name the
  // first record of a block that is too long.
  for (std::size_t i = 0; i < fixture.source.size(); ++i)
    if (fixture.source[i].find(fragment) != std::string::npos) return i + 1;
  ADD_FAILURE() << "no line holds " << fragment;
  // Source lines count from 1, so 0 matches none of them.
  return 0;
}

std::string listed(const std::vector<LayoutWarning>& warnings) {
  std::string out;
  for (const LayoutWarning& w : warnings)
    out += w.file + ":" + std::to_string(w.line) + ": " + w.text + "\n";
  return out;
}

// A warning expected: at the source line that holds `at` (the script line
// when `at` is empty), with `says` in its text.
struct Expect {
  std::string at;
  std::string says;
};

// An empty `expected` demands that the text gives no warning at all. Otherwise each entry must be
// found, but further warnings are allowed, since one change can upset more than one check.
struct Case {
  std::string name;
  Fixture fixture;
  std::vector<Expect> expected;
};

// The sound text is checked first: only if it is silent can a warning in a case be put down to the
// change that case makes.
void run_cases(const Fixture& sound, const std::vector<Case>& cases) {
  {
    SCOPED_TRACE("the sound text");
    const auto warnings = check(sound);
    EXPECT_TRUE(warnings.empty()) << listed(warnings);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto warnings = check(c.fixture);
    if (c.expected.empty()) {
      EXPECT_TRUE(warnings.empty()) << listed(warnings);
    }
    for (const Expect& e : c.expected) {
      const std::string file = e.at.empty() ? "course.toml" : "lesson.src";
      // The line is looked up in the changed fixture, not in the sound one, since inserted or
      // deleted lines move what follows them.
      const std::size_t line = e.at.empty() ? script_line : line_of(c.fixture, e.at);
      // File, line and text must all agree in the same warning; three partial matches spread over
      // different warnings do not count.
      bool found = false;
      for (const LayoutWarning& w : warnings)
        found =
            found || (w.file == file && w.line == line && w.text.find(e.says) != std::string::npos);
      EXPECT_TRUE(found) << "expected at " << file << ":" << line << ": " << e.says << "\n"
                         << listed(warnings);
    }
  }
}

std::vector<std::string> repeated(const std::string& line, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), line);
}

TEST(LayoutCheck, ClassificationDrill) {
  // Ten introduction lines, the last four being the categories, then six statements and four
  // explanations. A "<" line ends each of the first five statements, while the sixth is ended by
  // the ">" that closes the block.
  const Fixture sound{"classification-drill",
                      {},
                      {"[begin]",
                       " Sort what the customer says.",
                       " intro 2",
                       " intro 3",
                       " intro 4",
                       " intro 5",
                       " intro 6",
                       " V  Vision",
                       " S  Situation",
                       " C  Concern",
                       " N  Need",
                       ">",
                       " We cannot spend more this year.",
                       "<",
                       " Our plant runs two shifts.",
                       "<",
                       " Will &3 approve it?",
                       "<",
                       " We need it by June.",
                       "<",
                       " Nothing is wrong.",
                       "<",
                       " We grow.",
                       ">",
                       " It is a concern.",
                       ">",
                       " It is a vision.",
                       ">",
                       " It is neither.",
                       ">",
                       " It is the situation.",
                       "[end]",
                       ">"}};
  // It has 38 characters with its leading blank, five more than the introduction shows. The case
  // needs it twice, as the new line and as the place of the warning.
  const std::string long_intro = " intro 2 runs on and on past column 33";
  // Some warnings stand away from the changed line. With " We grow." deleted, the sixth statement
  // starts behind the last line of its block, so there is no line to name and the block's first
  // record is used. The statement with three &3 has two source lines, but the first alone fills to
  // 120 characters. The category line of 33 characters fits the introduction's own limit and only
  // loses its last X in the 32 shown when it is chosen.
  run_cases(
      sound,
      {
          {"an introduction line past 33 characters",
           with(sound, " intro 2", {long_intro}),
           {{long_intro, "shows 33 characters"}}},
          {"nine lines of introduction",
           with(sound, " intro 6", {}),
           {{"Sort what", "has 9 lines"}}},
          {"a placeholder in the introduction",
           with(sound, " intro 3", {" Hello &3"}),
           {{"Hello &3", "placeholders as they stand"}}},
          {"a statement of six rows",
           with(sound, "Our plant", repeated(" Our plant runs two shifts a day now.", 6)),
           {{"Our plant", "statement 2 takes"}}},
          {"a statement that grows with its placeholder past five rows",
           with(sound, "Will &3", {" Will &3 approve it, and &3, and &3?", " Will &3 approve it?"}),
           {{"Will &3", "&3 as 30 characters"}}},
          {"five statements",
           with(sound, " We grow.", {}),
           {{"We cannot spend", "statement 6 shows"}}},
          {"an explanation of seven lines",
           with(sound, "It is a vision", repeated(" It is a vision.", 7)),
           {{"It is a vision", "has 7 lines"}}},
          {"an explanation line past 33 characters",
           with(sound, "It is neither", {" It is neither, as we said at the start"}),
           {{"It is neither", "shows 33 characters"}}},
          {"a category line of 33 characters, cut when it is chosen",
           with(sound, " C  Concern", {" C  Concern about cost or risk XX"}),
           {{"Concern about", "cut to 32 characters"}}},
      });
}

TEST(LayoutCheck, FaceSelection) {
  // The record after "[end]" still belongs to the second turn, so "Its number:" is that turn's
  // last line.
  const Fixture sound{"face-selection",
                      {},
                      {"[begin]", "Pick the face of your contact, &3.", "Type its number:", ">",
                       "Now pick another one.", "[end]", "Its number:"}};
  // Because "Its number:" follows the replaced line, seven "Pick." lines give a turn of eight, the
  // number the warning names. ">end" begins with the separator and is the last record, so the turn
  // it opens has no text.
  run_cases(sound,
            {
                {"a turn whose last line runs into column 23",
                 with(sound, "Type its number:", {"Type its number and press Enter:"}),
                 {{"Type its number and", "column 23"}}},
                {"a line of 40 characters, cut to 39",
                 with(sound, "Now pick", {"Now pick another face for the call: 1-6.", "No:"}),
                 {{"Now pick another face", "cut to 39"}}},
                {"a turn of seven lines",
                 with(sound, "Now pick", repeated("Pick.", 7)),
                 {{"Pick.", "folds to 8 lines"}}},
                {"a placeholder at its longest pushes the last line into column 23",
                 with(sound, "Type its number:", {"Ask &3:"}),
                 {{"Ask &3:", "column 23"}}},
                {"a separator as the last record",
                 with(sound, "Its number:", {">end"}),
                 {{">end", "one more turn with no text"}}},
            });
}

// Whether any warning says `says`.
bool warns(const Fixture& fixture, const std::string& says) {
  // Only the text is compared, not the file or line, which is enough to ask whether a limit has
  // been passed.
  for (const LayoutWarning& w : check(fixture))
    if (w.text.find(says) != std::string::npos) return true;
  return false;
}

// The warnings of face selection and of the report at their bounds: the
// last layout the program shows whole gives none, the first past it one.
TEST(LayoutCheck, TheFaceSelectionAndReportWarningsHoldAtTheirBounds) {
  const Fixture faces{"face-selection",
                      {},
                      {"[begin]", "Pick the face of your contact, &3.", "Type its number:", ">",
                       "Now pick another one.", "[end]", "Its number:"}};
  std::vector<std::string> report{"[begin]"};
  for (int block = 1; block <= 7; ++block) {
    report.push_back("<Block " + std::to_string(block) + " begins here");
    report.push_back(" and goes on.");
    report.push_back(">");
  }
  // Inserted before the final ">", the label makes the separator of block 7 the run's last record,
  // so the run covers all seven blocks.
  report.insert(report.end() - 1, "[end]");
  const Fixture sales{"sales-call-report", {}, report};
  // Block 1 with this many lines: blank records are a line each, and the
  // block's own item is one more.
  const auto report_lines = [&](int lines) {
    // The replaced line keeps its " and goes on." behind it, and those two records print as one
    // line. For 85 lines that means 84 blanks and the item. `lines` must be at least 1, as the
    // count is converted to an unsigned size.
    std::vector<std::string> block(static_cast<std::size_t>(lines - 1), " ");
    block.push_back("<Block 1 begins here");
    return with(sales, "<Block 1 begins", block);
  };
  // For a layout that should pass, `says` leaves out the number of lines, so a warning with any
  // count would fail the test.
  struct Bound {
    const char* name;
    Fixture fixture;
    std::string says;
    bool warned;
  };
  // The bounds come in pairs one step apart: 22 and 23 characters, 6 and 7 lines, 85 and 86 lines.
  // The turns again include "Its number:", so five "Pick." lines make six. A limit that moves by
  // one in either direction fails one case of its pair.
  const Bound bounds[] = {
      {"a turn's last line of 22 characters", with(faces, "Its number:", {std::string(22, 'x')}),
       "column 23", false},
      {"a turn's last line of 23 characters, into column 23",
       with(faces, "Its number:", {std::string(23, 'x')}), "column 23", true},
      {"a turn of six lines", with(faces, "Now pick", repeated("Pick.", 5)), "folds to", false},
      {"a turn of seven lines, the seventh at row 26",
       with(faces, "Now pick", repeated("Pick.", 6)), "folds to 7 lines", true},
      {"a report block as long as the report holds", report_lines(85), "the report holds", false},
      {"a report block one line longer", report_lines(86), "the block has 86 lines", true},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    // The comparison works both ways: a missing warning fails as well as one given too early.
    EXPECT_EQ(warns(b.fixture, b.says), b.warned) << listed(check(b.fixture));
  }
}

TEST(LayoutCheck, SalesCallReport) {
  std::vector<std::string> lines{"[begin]"};
  // Each block is one item of two records and a separator. The first character of the first record
  // is a mark and is not printed; the blank that opens the second record is what parts the two
  // halves when they are joined.
  for (int block = 1; block <= 7; ++block) {
    lines.push_back("<Block " + std::to_string(block) + " begins here");
    lines.push_back(" and goes on.");
    lines.push_back(">");
  }
  lines.insert(lines.end() - 1, "[end]");
  const Fixture sound{"sales-call-report", {}, lines};
  // Records are taken in pairs, so a third record in a block makes ">odd" the second half of a
  // pair and it no longer ends the block. In the long item each record has 39 characters and fits
  // its own line; only the joined line passes 75.
  run_cases(sound,
            {
                {"a block of three records",
                 with(sound, "Block 2 begins",
                      {"<Block 2 begins here", " and goes on.", " and on", ">odd"}),
                 {{">odd", "read as the second half"}}},
                {"two records joined with no blank",
                 with(sound, " and goes on.", {"and goes on."}),
                 {{"and goes on.", "\"hereand\""}}},
                {"a first character meant as text",
                 with(sound, "<Block 4 begins", {"Your second question", " and goes on."}),
                 {{"Your second question", "this line prints as \"our second question\""}}},
                {"a line past 75 characters",
                 with(sound, "Block 3 begins",
                      {"<Block 3 begins here and it is long too",
                       " and the second half is long as well ok", ">"}),
                 {{"Block 3 begins", "cut to 75"}}},
                {"a run that ends before the seventh block",
                 [&] {
                   // The new label moves the end of the run without changing any record. What is
                   // wrong then lies with the run, so the warning is expected at the script line.
                   Fixture early = with(sound, "<Block 7", {"[mid]", "<Block 7 begins here"});
                   early.last = "mid";
                   return early;
                 }(),
                 {{"", "text block 7"}}},
            });
}

TEST(LayoutCheck, CrosswordPuzzle) {
  // The grid holds CAT across and CAR down, which share the C. The answer lines, marked with "*",
  // follow in that order, each after its clue.
  const Fixture sound{"crossword-puzzle",
                      {},
                      {"[begin]", " CAT", " A", " R", ">", "A small pet", "*CAT", "It has wheels",
                       "[end]", "*CAR"}};
  // "*CAB" differs from the grid in its third letter only, B against T. The long clue has 36
  // characters; the 30 shown end after "purr". Too few answers are reported at the separator, and
  // a missing separator at the first line of the grid.
  run_cases(sound,
            {
                {"an answer that disagrees with the grid",
                 with(sound, "*CAT", {"*CAB"}),
                 {{"*CAB", "its letter 3 is \"B\", the grid has \"T\""}}},
                {"an answer longer than its word",
                 with(sound, "*CAR", {"*CARS"}),
                 {{"*CARS", "has 4 letters; its word in the grid has 3 boxes"}}},
                {"an answer in small letters",
                 with(sound, "*CAR", {"*car"}),
                 {{"*car", "small letters"}}},
                {"fewer answers than words",
                 with(sound, "*CAR", {"Still a clue"}),
                 {{">", "1 answer lines"}}},
                {"a clue past 30 characters",
                 with(sound, "A small pet", {"A small pet that likes to purr a lot"}),
                 {{"A small pet", "shows 30 characters"}}},
                {"a grid with no separator", with(sound, ">", {" "}), {{" CAT", "separator"}}},
            });
}

TEST(LayoutCheck, CrosswordPuzzleWithAGridOfMarks) {
  // A grid may mark its cells with one character: the letters are not compared.
  run_cases({"crossword-puzzle",
             {},
             {"[begin]", " XXX", " X", " X", ">", "A small pet", "*CAT", "It has wheels", "[end]",
              "*CAR"}},
            {});
}

TEST(LayoutCheck, DialogueReview) {
  // The statement and the items below it are stored in pairs of records, so a text that needs only
  // one is followed by a blank record.
  const Fixture sound{"dialogue-review",
                      {{1, "1"}, {2, "1"}},
                      {"[begin]", " I am not sure the new system is worth", " the cost to us.", ">",
                       "<Your response named a benefit.", " ", "<Your response asked.", " ", ">>",
                       " Well done.", " ", ">", " Let us try again.", " ", "[end]", ">"}};
  // A third record in the statement leaves half a pair, which shows only when the separator is
  // reached; the warning is therefore at the ">".
  run_cases(sound,
            {
                {"a statement of three records",
                 with(sound, " the cost to us.", {" the cost to us.", " Really."}),
                 {{">", "odd number of records"}}},
                {"statements past the frame",
                 with(sound, "<Your response asked.",
                      [] {
                        // Each pass adds one item of two records. With the item that stands before
                        // them, twelve have to fit into the frame.
                        std::vector<std::string> many;
                        for (int i = 0; i < 11; ++i) {
                          many.push_back("<Item");
                          many.push_back(" ");
                        }
                        many.pop_back();  // an even count of records with the line after
                        return many;
                      }()),
                 {{"<Your response named", "ends at row 19"}}},
                {"no \">>\" before the last record", with(sound, ">>", {">"}), {{"", "\">>\""}}},
            });
  // With module_arg 1 at "2" the same program reads its records in another arrangement, so it
  // needs a sound text of its own.
  const Fixture quiz{
      "dialogue-review",
      {{1, "2"}, {2, "1"}},
      {"[begin]", " Tell me about the service contract.", " ", ">",
       " Pick a letter for each statement:", ">", "<Says what it costs.", " ", "[end]", ">"}};
  run_cases(quiz, {
                      {"a stored block of six rows",
                       with(quiz, " Pick a letter", repeated(" Pick a letter.", 6)),
                       {{" Pick a letter.", "must end by row 9"}}},
                  });
}

TEST(LayoutCheck, PictureResponse) {
  // The marker stands on the last line of a block and decides its form: ">" for a right balloon,
  // "<" for plain text. The lines before it begin with a blank.
  const Fixture sound{
      "picture-response",
      {{1, "1"}, {4, "01"}},
      {"[begin]", "TIntroducing the call", " Good morning, how are you?", ">I am fine, thanks.",
       ">Let us look at your plans.", "[end]", "<Now it is your turn."}};
  run_cases(sound, {
                       {"a right balloon line of 33 characters",
                        with(sound, ">Let us look", {">Let us look at your plans for the year"}),
                        {{">Let us look", "runs off the screen"}}},
                       {"a balloon of eight lines",
                        with(sound, " Good morning", repeated(" Good morning.", 7)),
                        {{" Good morning.", "runs off the top"}}},
                       {"a plain text of seven lines",
                        with(sound, "[end]",
                             [] {
                               std::vector<std::string> lines = repeated(" Think.", 6);
                               lines.push_back("[end]");
                               return lines;
                             }()),
                        {{" Think.", "must end by row 8"}}},
                       {"lines after the last marker",
                        with(with(sound, "[end]", {}), "<Now it is",
                             {"<Now it is your turn.", "[end]", " Left over."}),
                        {{" Left over.", "not shown"}}},
                       {"a plain text line cut at column 39",
                        with(sound, "<Now it is", {"<Now it is your turn to answer the call."}),
                        {{"<Now it is", "shows 34 characters"}}},
                       {"a plain text at row 3 under the title",
                        with(sound, " Good morning", {"<Think first.", " Good morning."}),
                        {{"<Think first.", "a row of stray pixels stays under the title"}}},
                       {"the same text after an empty record",
                        with(sound, " Good morning", {" ", "<Think first.", " Good morning."}),
                        {}},
                   });
}

TEST(LayoutCheck, MatchingExercise) {
  // The key " 1-2,2-1" pairs item 1 of column A with item 2 of column B, and item 2 with item 1. A
  // blank record follows each item.
  const Fixture sound{"matching-exercise",
                      {{1, "80"}, {2, "Needs"}, {3, "Offers"}},
                      {"[begin]", " Matching needs", " to offers", " 1-2,2-1", "> A need", " ",
                       " Another need", " ", "> Offer one", " ", " Offer two", "[end]", " "}};
  // In " 1-2,1-1" the second pair names item 1 again where item 2 is due. Column A reaches 16
  // lines as "> A need", its blank, thirteen inserted lines and the blank after them. The long
  // offer has 38 characters, one more than the column shows.
  run_cases(sound, {
                       {"a key pair for the wrong item",
                        with(sound, " 1-2,2-1", {" 1-2,1-1"}),
                        {{" 1-2,1-1", "names column A item 1"}}},
                       {"a column longer than its rows",
                        with(sound, " Another need", repeated(" More need", 13)),
                        {{"> A need", "column A has 16 lines"}}},
                       {"an item past character 37",
                        with(sound, " Offer two", {" Offer two is the one that we sell all"}),
                        {{" Offer two", "characters 2 to 37"}}},
                   });
}

TEST(LayoutCheck, CallPhaseOverviewAndObjectivesDiagram) {
  const Fixture overview{"call-phase-overview",
                         {{1, "2"}},
                         {"[begin]", " Phase two is about objectives.", "[end]", ">"}};
  // The x in the phase text is its 40th character, set there by the two blanks before it. In the
  // last case the escape \xA6 ends before the t, which is not a hexadecimal digit, so the bytes
  // and the word stay apart.
  run_cases(overview,
            {
                {"a block of 24 lines",
                 with(overview, " Phase two", repeated(" Phase two.", 24)),
                 {{" Phase two.", "has 24 lines"}}},
                {"a 40th character in the uncleared column 79 of the phase texts",
                 [&] {
                   // module_arg 1 becomes "1", which makes the program read six blocks instead of
                   // one: the introduction, the menu and four phases. The source is replaced as a
                   // whole for that reason.
                   Fixture full = with_args(overview, {{1, "1"}});
                   full.source = {
                       "[begin]", " Intro",   ">", " Menu",
                       ">",       " Phase 1", ">", " Phase 2 is long, with a last letter:  x",
                       ">",       " Phase 3", ">", " Phase 4",
                       "[end]",   ">"};
                   return full;
                 }(),
                 {{" Phase 2 is long", "column 79"}}},
                {"a colour code past the table",
                 with(overview, " Phase two", {" Phase \xCE\xA6two."}),
                 {{" Phase", "switches the text to black"}}},
            });
  const Fixture diagram{
      "objectives-diagram", {}, {"[begin]", " First block.", ">", " Second block.", "[end]", ">"}};
  // The second block's line has 36 characters, two past the limit. Ten short lines do the same for
  // the height of the first block.
  run_cases(diagram, {
                         {"a line past character 34",
                          with(diagram, " Second block.", {" Second block runs on past the label"}),
                          {{" Second block runs", "characters 2 to 34"}}},
                         {"a first block past row 9",
                          with(diagram, " First block.", repeated(" First.", 10)),
                          {{" First.", "must end by row 9"}}},
                     });
}

TEST(LayoutCheck, PicturePagesAndTextEntry) {
  // No picture sizes are given here, so they stay 0, which means unknown, and only the captions
  // are checked.
  const Fixture set{"picture-set-page",
                    {},
                    {"[begin]", " Four kinds of statement:", "<", "  Vague", "  Specific",
                     "  Context", "[end]", "  Negative"}};
  // The first two sizes belong to the upper pictures and the last two to the lower ones. A height
  // of 36 is accepted above but covers a caption below, where 24 fits. One overlap can be reported
  // from both sides, as a picture that covers a caption and as a caption printed over a picture.
  run_cases(set, {
                     {"a caption covered by the one beside it",
                      with(set, "  Vague", {"  Vague and broad words"}),
                      {{"  Vague and", "covered by the caption beside it"}}},
                     {"a caption that starts at character 1",
                      with(set, "  Context", {"Context"}),
                      {{"Context", "not shown"}}},
                     {"no \"<\" record before the end of the file",
                      with(set, "<", {" no marker"}),
                      {{"", "does not hold"}}},
                     {"pictures that fit above their captions",
                      with_set_pictures(set, {{{72, 36}, {72, 36}, {72, 24}, {72, 24}}}),
                      {}},
                     {"pictures of 72x36 in the lower row",
                      with_set_pictures(set, {{{72, 36}, {72, 36}, {72, 36}, {72, 36}}}),
                      {{"", "the picture nega.scr (72x36) covers caption 3 on row 23"},
                       {"", "caption 3 on row 23 is printed over the picture cont.scr"}}},
                     {"pictures of 48x56",
                      with_set_pictures(set, {{{48, 56}, {48, 56}, {48, 24}, {48, 24}}}),
                      {{"", "the picture spec.scr (48x56) covers caption 1 on row 16"}}},
                 });
  const Fixture page{"picture-text-page",
                     {{1, "2"}, {2, "3"}, {3, "5"}},
                     {"[begin]", " A page of text with a * picture.", "[end]", " More."}};
  // module_arg 2 is the row of the first record: at 25 that record is still on the screen, and "
  // More." lands on row 26.
  run_cases(
      page,
      {
          {"a record past column 39",
           with(page, " More.", {" More text that runs on to column 40 !"}),
           {{" More text", "is cut"}}},
          {"a record past row 25", with_args(page, {{2, "25"}}), {{" More.", "row 26"}}},
          {"a marker that the page prints", with(page, " More.", {">x"}), {{">x", "ends nothing"}}},
      });
  // The program takes no text from the records, but both labels must still name one.
  const Fixture fields{"text-entry",
                       {{1, "2"}, {2, "10"}, {3, "5"}, {4, "10"}, {5, "12"}, {6, "5"}, {7, "8"}},
                       {"[begin]", "unused", "[end]", "unused"}};
  // Field 2, with length 8 at column 15, is reported as columns 15 to 23, one more than its
  // length. Counted the same way, field 1 fills 5 to 15, so the two meet in column 15. Both
  // overrides are needed, since on row 12 the fields would not touch.
  run_cases(fields, {{"two fields on one row",
                      with_args(fields, {{5, "10"}, {6, "15"}}),
                      {{"", "field 2 (row 10, columns 15 to 23"}}}});
}

}  // namespace
