// End-to-end runs of the sales call report through `course run`: the printed
// bytes, the printer failures and the report on the screen, the quit, and the
// limits of the line list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/course.h"

namespace {

using namespace testsupport;

// The line end expected in the printer's bytes; the trace shows it as a single "\n", which
// as_traced allows for.
const std::string crlf = "\r\n";

// A printed line joins two records. The second is expected at its full 40 characters, trailing
// blanks included, while the first loses its trailing blanks.
std::string second_part(std::string text) {
  text.resize(40, ' ');
  return text;
}

// Seven blocks: numbered items, an empty line, a line longer than 75
// characters, an empty block, and items numbered again from 1.
const std::vector<std::string> report_records = {
    "<Open the call",
    " by greeting.",
    "",
    "<Ask questions",
    " about needs.",
    ">",  // 1-6
    " The second block has a long first line ",
    "and a second part that runs past the cut",
    ">",  // 7-9
    "<Q1",
    " text",
    ">",  // 10-12
    ">",  // 13
    "<a",
    "b",
    "<c",
    "d",
    ">",  // 14-18
    " Four",
    "",
    ">",  // 19-21
    " Closing",
    " words.",
    ">",  // 22-24
};

const std::string answer_1 = std::string(49, 'a') + " b";  // 51 characters, blank at 50
// Folds into 50 and 10 characters.
const std::string answer_4 = std::string(60, 'n');         // no blank at all

std::vector<std::string> report_cells() {
  // last_record lies beyond the 24 records, so each block ends at its own ">" and not at the
  // limit.
  return {"first_record=1",
          "last_record=30",
          "saved_answer[1]=" + answer_1,
          "saved_answer[2]=",
          "saved_answer[3]=Short.",
          "saved_answer[4]=" + answer_4,
          "scenario_4=Pat",
          "scenario_5=Lee",
          "scenario_6=Acme Tools",
          "prompt_list[2]=Press SPACE",
          "prompt_index=2",
          "exit_pause_mode=5",
          "prompt_pos=2579",
          "next_program=done"};
}

// Spelled out by hand instead of calling cover_lines, so a change to the layout makes the
// comparison fail.
std::string cover_page() {
  const std::string margin(16, ' ');
  const std::string stars = margin + "* * * * * * * * * * * * * * * * * * * * * * * *" + crlf;
  const std::string empty = margin + "*" + std::string(45, ' ') + "*" + crlf;
  std::string page;
  for (int i = 0; i < 23; ++i) page += crlf;
  page += stars + empty + empty;
  page += margin + "*      CONDUCTING THE SALES CALL REPORT       *" + crlf;
  page += empty + empty;
  page += margin + "*" + std::string(18, ' ') + "Pat Lee" + std::string(20, ' ') + "*" + crlf;
  page += empty;
  // Ten characters start at floor(17.5 + 0.5) = 18: 17 blanks before, 45 - 17 - 10 = 18 after.
  page += margin + "*" + std::string(17, ' ') + "Acme Tools" + std::string(18, ' ') + "*" + crlf;
  page += empty + empty + stars;
  // The form feed follows the last star line's line end directly and has none of its own.
  return page + "\f";
}

std::string report_body() {
  // The leading line end is the empty line that print_star_line prints first.
  const std::string stars =
      crlf + "* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *" + crlf;
  const std::string separator = "   " + std::string(60, '-') + crlf;
  const std::string you = "     You responded:" + crlf;
  std::string body;
  // The empty third record becomes a line of its own, printed as one blank, and the next "<" takes
  // number 2. The line end in front is the empty line print_lines starts with.
  body += crlf + " 1.  Open the call" + second_part(" by greeting.") + crlf + " " + crlf +
          " 2.  Ask questions" + second_part(" about needs.") + crlf;
  // The first record gives 43 characters with its indent, which leaves 32 of the second before the
  // cut at 75, just after "past".
  body +=
      crlf + "     The second block has a long first lineand a second part that runs past" + crlf;
  body += stars;
  body += crlf + " 1.  Q1" + second_part(" text") + crlf;
  // After the folded answer come its own line end, the empty line from print_section and then the
  // separator.
  body +=
      crlf + you + "     " + std::string(49, 'a') + " " + crlf + "     b" + crlf + crlf + separator;
  body += crlf;  // the empty block
  // An empty answer still folds into one line, which holds nothing but the indent.
  body += crlf + you + "     " + crlf + crlf + separator;
  body += crlf + " 1.  a" + second_part("b") + crlf + " 2.  c" + second_part("d") + crlf;
  body += crlf + you + "     Short." + crlf + crlf + separator;
  // Here the empty record follows a first part, so it is taken as the second part and prints as 40
  // blanks.
  body += crlf + "     Four" + second_part("") + crlf;
  // The last section ends with its empty line and no separator.
  body += crlf + you + "     " + std::string(50, 'n') + crlf + "     " + std::string(10, 'n') +
          crlf + crlf;
  body += stars;
  body += crlf + "     Closing" + second_part(" words.") + crlf;
  return body;
}

// The whole printout: form feed, cover page, body, form feed.
std::string printout() {
  // There are three form feeds in all, as cover_page brings its own.
  return "\f" + cover_page() + report_body() + "\f";
}

// Printer bytes as the trace shows them: a line end as "\n".
std::string as_traced(std::string bytes) {
  // The search resumes at the replaced place; a lone "\n" cannot match again, so the loop moves
  // on.
  for (auto at = bytes.find(crlf); at != std::string::npos; at = bytes.find(crlf, at))
    bytes.replace(at, 2, "\n");
  return bytes;
}

// Joins the texts of the printer events, so the comparison does not depend on how the output is
// divided among them.
std::string printed_in_trace(const SessionRun& run) {
  std::string text;
  for (const auto& event : events(run.trace, "printer")) text += event["text"].get<std::string>();
  return text;
}

TEST(SalesCallReport, PrintsCoverPageAndBodyAndLeavesTheScreenAlone) {
  Scratch scratch;
  Session session(scratch, Lesson{report_records}, report_cells());
  // Gives the screen visible content beforehand, so that clearing or overwriting it would be
  // noticed.
  session.set({"screen=text40", "screen@3,2=Controller screen"});
  const SessionRun run = session.run("sales-call-report", "", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.printer_output(), printout());
  EXPECT_EQ(printed_in_trace(run), as_traced(printout()));
  EXPECT_TRUE(events(run.trace, "print").empty());
  const auto shown = session.show();
  // Row 3, column 2, exactly as it was set.
  EXPECT_EQ(screen_text(shown), "\n\n Controller screen");
  EXPECT_EQ(shown["screen"]["width"], 40);
  // Goes in as 2579 and is expected back as 2539 with the 40-column screen; the report on the
  // 80-column screen leaves 2579.
  EXPECT_EQ(shown["cells"]["prompt_pos"], "2539");
  // The value of exit_pause_mode.
  EXPECT_EQ(shown["cells"]["pause_mode"], 5);
  EXPECT_EQ(shown["screen"]["colours"]["foreground"], 7);
  EXPECT_EQ(shown["program"]["state"], "handed over");
}

TEST(SalesCallReport, FileDestinationAppendsToWhatIsThere) {
  Scratch scratch;
  Session session(scratch, Lesson{report_records}, report_cells());
  const std::string paper = scratch.path("paper.prn").string();
  // Existing content must survive, with the opening form feed directly behind it.
  scratch.write("paper.prn", "earlier job\r\n");
  const SessionRun run =
      session.run("sales-call-report", "", {"--stop-at", "done", "--printer", "file:" + paper});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(scratch.read("paper.prn"), "earlier job\r\n" + printout());
}

TEST(SalesCallReport, QuitAtThePausePrintsNothing) {
  Scratch scratch;
  Session session(scratch, Lesson{report_records}, report_cells());
  // Puts a pause with its own prompt in front of the report, which the "q" below answers.
  session.set({"pause_mode=3", "prompt_text=Q to quit", "prompt_pos=2510"});
  const SessionRun run = session.run("sales-call-report", "q", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(session.printer_output(), "");
  // Not even the opening form feed is sent, so the pause comes before the first printer operation.
  EXPECT_TRUE(events(run.trace, "printer").empty());
  EXPECT_EQ(session.get("pause_mode"), "0");
  EXPECT_EQ(session.get("prompt_pos"), "2510");
  EXPECT_EQ(session.get("quit_flag"), "-1");
}

struct FailureCase {
  std::string name;
  int code;
  std::size_t printed;  // bytes that reach the printer before the failure
};

// After the printer fault, nothing more goes to the printer.
bool printer_quiet_after_fault(const SessionRun& run) {
  // The flag is also the result: a trace without a fault returns false, so the check cannot pass
  // merely because nothing failed.
  bool failed = false;
  for (const auto& event : run.trace) {
    if (event["event"] == "printer_fault") failed = true;
    if (failed && event["event"] == "printer") return false;
  }
  return failed;
}

// A second copy of the wording in printer_failure.cpp; the two have to change together.
const std::vector<std::string> failure_message = {
    "A printer error has been detected,",  "and you will be unable to receive",
    "a print-out.  However, your",         "results will be shown from the",
    "beginning on the screen.  Refer to",  "Worksheet 6, Questions to Identify",
    "Customer Objectives, in the Program", "Guide to record these results."};

TEST(SalesCallReport, PrinterFailureShowsTheMessageThenTheReportOnScreen) {
  const std::string all = printout();
  // Each case fails with a different code at a different stage. The cover page offset is 1 form
  // feed, 23 line ends of 2 bytes and 10 characters of the star line, 57 in all. The last offset
  // leaves out just the closing form feed.
  const std::vector<FailureCase> cases = {
      {"first form feed", 68, 0},
      {"cover page", 24, 1 + 23 * 2 + 10},
      {"body", 25, all.find("     Short.")},
      {"closing form feed", 27, all.size() - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // The cover page case becomes "fail:24@57", code 24 after 57 bytes.
    const std::string spec = "fail:" + std::to_string(c.code) + "@" + std::to_string(c.printed);

    // Up to the first continue prompt: the message on the 80-column screen.
    Session waiting(scratch, Lesson{report_records}, report_cells(), "waiting");
    waiting.set({"screen=text40"});
    SessionRun run = waiting.run("sales-call-report", "", {"--stop-at", "done", "--printer", spec});
    // Without keys the run stops at the prompt and returns 3, not the 0 of a completed hand-over.
    ASSERT_EQ(run.status, 3) << run.err;
    // What was printed before the failure stays printed. None of the offsets falls inside a line
    // end, so the cut text converts correctly.
    EXPECT_EQ(printed_in_trace(run), as_traced(all.substr(0, c.printed)));
    const auto faults = events(run.trace, "printer_fault");
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0]["code"], c.code);
    EXPECT_TRUE(printer_quiet_after_fault(run));
    const auto shown = waiting.show();
    EXPECT_EQ(shown["screen"]["width"], 80);
    for (int i = 0; i < 8; ++i) {
      // 19 blanks put the text in column 20, the message column.
      std::string expected = std::string(19, ' ') + failure_message[static_cast<std::size_t>(i)];
      expected.resize(80, ' ');
      EXPECT_EQ(screen_row(shown, 12 + i), expected);
    }
    EXPECT_EQ(attribute_hex(shown, 12, 20), "07");
    // The prompt's 11 characters fill columns 69 to 79, and column 80 stays blank.
    EXPECT_EQ(screen_row(shown, 25), std::string(68, ' ') + "Press SPACE ");
    EXPECT_EQ(attribute_hex(shown, 25, 69), "0f");

    // Through the six continue prompts to the hand-back of a screen report.
    Session done(scratch, Lesson{report_records}, report_cells(), "done");
    done.set({"screen=text40"});
    // One Space for the failure message, one for the two opening blocks and four for the sections;
    // the closing block is followed by no prompt.
    run = done.run("sales-call-report", "<Space><Space><Space><Space><Space><Space>",
                   {"--stop-at", "done", "--printer", spec});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(printed_in_trace(run), as_traced(all.substr(0, c.printed)));
    EXPECT_EQ(events(run.trace, "key").size(), 6u);
    const auto end = done.show();
    // The same last screen whatever the stage of the failure, because the screen report starts
    // again from the beginning.
    EXPECT_EQ(screen_text(end), "        Closing words.");
    EXPECT_EQ(end["cells"]["prompt_pos"], "2579");
    EXPECT_EQ(end["cells"]["pause_mode"], 5);
    EXPECT_EQ(end["screen"]["colours"]["foreground"], 15);
    EXPECT_EQ(end["program"]["state"], "handed over");
  }
}

TEST(SalesCallReport, UnavailableDestinationGoesToTheScreen) {
  Scratch scratch;
  Session session(scratch, Lesson{report_records}, report_cells());
  // The folder does not exist, so the file cannot be created.
  const std::string nowhere = "file:" + scratch.path("no-such-folder/paper.prn").string();
  const SessionRun run =
      session.run("sales-call-report", "", {"--stop-at", "done", "--printer", nowhere});
  ASSERT_EQ(run.status, 3) << run.err;
  const auto faults = events(run.trace, "printer_fault");
  ASSERT_EQ(faults.size(), 1u);
  // Reported with the same code as the first case of the test above, so it takes the same way to
  // the screen.
  EXPECT_EQ(faults[0]["code"], 68);
  EXPECT_TRUE(events(run.trace, "printer").empty());
  // The first message line has 34 characters and starts in column 20, index 19.
  EXPECT_EQ(screen_row(session.show(), 12).substr(19, 34), failure_message[0]);
}

struct ScreenCase {
  std::string keys;
  std::string text;                  // the screen, as screen_text gives it
  std::vector<std::string> colours;  // attribute at column 4 of rows 1, 2, ... (a row left
                                     // blank keeps the white of the cleared screen)
};

TEST(SalesCallReport, ScreenReportShowsOneSectionAtEachPrompt) {
  const std::string you = "        You responded:";
  const std::string prompt = "\n" + std::string(68, ' ') + "Press SPACE";
  // Fills up to row 24, so that the prompt's own line break puts it in row 25. The second argument
  // must be the number of rows the text takes: a text of 4 rows gets 20 more line breaks.
  const auto to_prompt = [&](std::string text, int rows) {
    for (int row = rows; row < 24; ++row) text += "\n";
    return text + prompt;
  };
  // The first Space leaves the failure message, so a case with n Spaces sees the n-th screen of
  // the report, still waiting at its prompt.
  const std::vector<ScreenCase> cases = {
      {"<Space>",
       to_prompt("    1.  Open the call by greeting.\n\n    2.  Ask questions about needs.\n"
                 "        The second block has a long first lineand a second part that runs "
                 "past",
                 4),
       {"0a", "0a", "0a", "09"}},
      // Keys other than Space are dropped at the prompt.
      {"x<Enter><Space><Space>",
       to_prompt("    1.  Q1 text\n\n" + you + "\n        " + std::string(49, 'a') + "\n        b",
                 5),
       {"09", "0f", "0a", "0a", "0a"}},
      // The empty block shows nothing; the empty line before the answer stays.
      {"<Space><Space><Space>", to_prompt("\n" + you, 2), {"0f", "0a", "0a"}},
      {"<Space><Space><Space><Space>",
       to_prompt("    1.  ab\n    2.  cd\n\n" + you + "\n        Short.", 5),
       {"09", "09", "0f", "0a", "0a"}},
      {"<Space><Space><Space><Space><Space>",
       to_prompt("        Four\n\n" + you + "\n        " + std::string(50, 'n') + "\n        " +
                     std::string(10, 'n'),
                 5),
       {"09", "0f", "0a", "0a", "0a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Scratch scratch;
    Session session(scratch, Lesson{report_records}, report_cells());
    const SessionRun run =
        session.run("sales-call-report", c.keys, {"--stop-at", "done", "--printer", "fail:68"});
    ASSERT_EQ(run.status, 3) << run.err;
    const auto shown = session.show();
    EXPECT_EQ(screen_text(shown), c.text);
    // Compares just the rows a case lists; the index counts from 0, the screen rows from 1.
    for (std::size_t row = 0; row < c.colours.size(); ++row)
      EXPECT_EQ(attribute_hex(shown, static_cast<int>(row) + 1, 4), c.colours[row])
          << "row " << row + 1;
  }
}

TEST(SalesCallReport, LastRecordCutsTheBlocksShort) {
  // Block 2 would start at record 4, which last_record (4) no longer lets the
  // reader take; every later block starts past the limit, and the records
  // beyond the end of the file are never read.
  Scratch scratch;
  // No scenario or answer cells are set, so the cover fields are blank and the answers empty.
  Session session(scratch, Lesson{{"<A", "b", ">", "<C", "d", ">"}},
                  {"first_record=1", "last_record=4", "next_program=done"});
  const SessionRun run = session.run("sales-call-report", "", {"--stop-at", "done"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string stars =
      crlf + "* * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * *" + crlf;
  const std::string separator = "   " + std::string(60, '-') + crlf;
  // The empty line, the heading, the bare indent of an empty answer and the empty line after it.
  const std::string no_answer = crlf + "     You responded:" + crlf + "     " + crlf + crlf;
  // The second line end at the end of block 1 is all that the empty block 2 prints.
  std::string body = crlf + " 1.  A" + second_part("b") + crlf + crlf + stars;
  // The extra line end in front stands for the section's text block, which has no lines.
  for (int section = 1; section <= 4; ++section)
    body += crlf + no_answer + (section < 4 ? separator : "");
  // Block 7 is also reduced to its empty line, followed by the closing form feed.
  body += stars + crlf + "\f";
  const std::string out = session.printer_output();
  // Starts at 1 to pass over the opening form feed, so the hit is the one that ends the cover
  // page.
  const auto cover_end = out.find('\f', 1);
  ASSERT_NE(cover_end, std::string::npos);
  EXPECT_EQ(out.substr(cover_end + 1), body);
}

struct LimitCase {
  std::string name;
  std::vector<std::string> records;
  std::string answer;
  std::string message;  // part of the fault message
};

TEST(SalesCallReport, MoreLinesThanTheLineListHoldsIsAFault) {
  // Each empty record makes one line, so 86 of them exceed the limit by one.
  std::vector<std::string> tall(86, "");
  tall.push_back(">");
  // One end mark for each of the seven blocks: the text stays empty and only the answer can
  // overflow. Its 4300 characters fold into 86 lines, and the "You responded:" line makes 87.
  std::vector<std::string> seven_empty(7, ">");
  const std::vector<LimitCase> cases = {
      {"text block of 86 lines", tall, "", "has more than 85 lines"},
      {"answer of 86 folded lines", seven_empty, std::string(86 * 50, 'n'),
       "saved_answer(1) folds into 87 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    Session session(
        scratch, Lesson{c.records},
        {"first_record=1", "last_record=100", "saved_answer[1]=" + c.answer, "next_program=done"});
    const SessionRun run = session.run("sales-call-report", "", {"--stop-at", "done"});
    // A fault has its own exit status, distinct from 0 for a hand-over and 3 for waiting at a
    // prompt.
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(session.show()["program"]["state"], "fault");
  }
}

}  // namespace
