// The trainer's view: results and steps in the names the course script
// gives, groups that only their trainers see, the cohort as CSV, and
// learners enrolled from a CSV file with one-time sign-in links.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "server/accounts.h"
#include "server/app.h"
#include "server/cohort.h"
#include "server/csv.h"
#include "server/database.h"
#include "server/learner_enrol.h"
#include "server/test_client.h"
#include "server/test_server.h"

namespace {

using server::client::request;
using server::testing::course_with_input;
using server::testing::TestServer;
using testsupport::Scratch;

// The course is put together by hand, so no server, script or database is needed to check the
// words a trainer reads.
TEST(Cohort, ResultsAndStepsReadAsTheScriptNamesThem) {
  server::Course course;
  course.name = "demo";
  course.title = "The Call";
  course.step_titles = {"Title page", "Questions", "Quiz on phase two", "The report"};
  // One list for each step title, in the same order: nothing for the first two steps, two cells
  // for the quiz, one for the report. Only the status cell gives words for its values, 1 and 2.
  course.step_results = {
      {},
      {},
      {{"status_table[12]", 0, false, "Quiz", {{1, "passed (at most one wrong)"}, {2, "failed"}}},
       {"visit_count", 0, false, "Quiz tries", {}}},
      {{"saved_answer[1]", 0, true, "Opening", {}}}};
  // `results` is JSON text as a progress record holds it; `shown` is the expected lines, whose
  // order counts.
  struct Case {
    const char* name;
    std::string results;
    std::vector<std::string> shown;
  };
  // Besides the plain cases: 7 has no meaning in the script and shows as the number, while 0 shows
  // as "not yet" though the script gives it no words either. An unnamed cell keeps its own name,
  // so no result is lost. Text that is not JSON gives an empty list, not an exception.
  const Case cases[] = {
      {"a meaning and a count",
       R"({"visit_count":2,"status_table[12]":1})",
       {"Quiz: passed (at most one wrong)", "Quiz tries: 2"}},
      {"a value with no meaning", R"({"status_table[12]":7})", {"Quiz: 7"}},
      {"a status no program has set", R"({"status_table[12]":0})", {"Quiz: not yet"}},
      {"a text", R"({"saved_answer[1]":"Good morning"})", {"Opening: Good morning"}},
      {"a cell the script does not name", R"({"status_table[20]":2})", {"status_table[20]: 2"}},
      {"no JSON", "not json", {}},
  };
  // The trace puts the case's name into a failure message, which would otherwise show only this
  // loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shown;
    for (const server::NamedResult& r : server::named_results(&course, c.results))
      shown.push_back(r.text());
    EXPECT_EQ(shown, c.shown);
  }
  // step_number counts from 1, so 3 picks the third title, at index 2. Without a course there are
  // no titles, and the recorded step text is shown as it is.
  server::Progress p;
  p.step = "step 3 of 4 (quiz)";
  p.step_number = 3;
  EXPECT_EQ(server::step_title(&course, p), "Quiz on phase two");
  EXPECT_EQ(server::step_title(nullptr, p), "step 3 of 4 (quiz)");  // a course no longer offered
  // Finished wins over the step number, which is still 3 here.
  p.finished = true;
  EXPECT_EQ(server::step_title(&course, p), "Finished");
}

TEST(Csv, FieldsAreQuotedAndNoneIsTakenForAFormula) {
  // Every field is quoted, the empty one too; a quote inside is doubled, a line break stays as it
  // is, and the record ends with CR LF.
  EXPECT_EQ(server::csv_line({"ann", "a, \"b\"", "two\nlines", ""}),
            "\"ann\",\"a, \"\"b\"\"\",\"two\nlines\",\"\"\r\n");
  // A spreadsheet can take a field that begins with one of these characters for a formula. An
  // apostrophe in front keeps it text: `=1+1` is written as `"'=1+1"`.
  for (const std::string formula : {"=1+1", "+1", "-1", "@SUM(A1)", "\tx"})
    EXPECT_EQ(server::csv_line({formula}), "\"'" + formula + "\"\r\n") << formula;
  // Reading accepts both CR LF and a bare LF, passes over the blank line, and takes `c,` as two
  // fields, the second empty.
  EXPECT_EQ(server::read_csv("name,group\r\n\"a, b\",\"x \"\"y\"\"\"\n\nc,\n"),
            (std::vector<server::CsvRecord>{{"name", "group"}, {"a, b", "x \"y\""}, {"c", ""}}));
  // A quote that is never closed is an error; the rest of the file is not silently taken as one
  // field.
  EXPECT_THROW(server::read_csv("\"open"), server::CsvError);
}

TEST(LearnerImport, TheFileIsReadWholeAndEveryBadRowIsNamed) {
  // The first row is recognised as a header in spite of its capitals, which leaves four learners
  // of five lines. Groups are separated by semicolons and come back trimmed and in order: `south;
  // north` gives north, south. cara's row is short, and what it lacks counts as empty.
  const auto read = server::read_enrolments(
      "Name,Group,Trainer\nann,north,\nbob,\"south; north\",no\ntess,north,yes\ncara\n");
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[1].membership.groups, (std::vector<std::string>{"north", "south"}));
  EXPECT_TRUE(read[2].trainer);
  EXPECT_TRUE(read[3].membership.groups.empty());
  // One exception has to name every bad row, so its text is looked at and not just its type. There
  // is no header here and rows count from 1: the name `../x` is row 2, the repeated ann row 3,
  // `maybe` row 4.
  try {
    server::read_enrolments("ann,north\n../x,north\nann,south\nbob,north,maybe\n");
    ADD_FAILURE() << "accepted";
  } catch (const server::CsvError& problem) {
    const std::string text = problem.what();
    EXPECT_NE(text.find("row 2: a learner name"), std::string::npos) << text;
    EXPECT_NE(text.find("row 3: a second row for ann"), std::string::npos) << text;
    EXPECT_NE(text.find("row 4: the trainer flag"), std::string::npos) << text;
  }
}

// A database of the server before groups and links keeps its accounts and
// progress; a course's start is taken to be its last change.
TEST(Database, AnOlderDatabaseIsBroughtUpToDateWithNothingLost) {
  const Scratch scratch;
  const auto file = scratch.path("course.db");
  {
    // Written through SQLite itself, as Database would create the file with today's tables. The
    // handle is closed before the block ends, so Database is the only one to have the file open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Here progress has neither a start nor a time spent, no table holds groups, and user_version
    // is 1. The upgrade has to supply all of these.
    const char* const old_schema = R"(
      CREATE TABLE learner (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL, trainer INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL);
      CREATE TABLE signin_token (token_hash TEXT PRIMARY KEY, learner_id INTEGER NOT NULL
        REFERENCES learner(id) ON DELETE CASCADE, expires INTEGER NOT NULL);
      CREATE TABLE failed_signin (name TEXT PRIMARY KEY, failures INTEGER NOT NULL,
        last_failure INTEGER NOT NULL);
      CREATE TABLE progress (learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
        course TEXT NOT NULL, session_id TEXT NOT NULL, step TEXT NOT NULL DEFAULT '',
        results TEXT NOT NULL DEFAULT '{}', report TEXT NOT NULL DEFAULT '',
        finished INTEGER NOT NULL DEFAULT 0, updated INTEGER NOT NULL,
        PRIMARY KEY (learner_id, course));
      INSERT INTO learner VALUES (1, 'ann', 'x', 0, 100), (2, 'tess', 'y', 1, 100);
      INSERT INTO progress (learner_id, course, session_id, step, updated)
        VALUES (1, 'demo', 's1', 'step 5 of 51', 500);
      PRAGMA user_version = 1;)";
    ASSERT_EQ(sqlite3_exec(db, old_schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  server::Database db(file);
  // Opening alone brings the file from version 1 to 7. A change that raises the schema version has
  // to raise this number too.
  EXPECT_EQ(db.schema_version(), 7);
  server::Accounts accounts(db);
  ASSERT_EQ(accounts.list().size(), 2u);
  // Learner 2 is tess, a trainer. With no groups and without all_groups she sees the learners in
  // no group, which after the upgrade is where ann is.
  EXPECT_TRUE(accounts.membership(2).groups.empty());
  EXPECT_FALSE(accounts.membership(2).all_groups);
  const auto progress = server::progress_of_learner(db, 1);
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].step, "step 5 of 51");
  // Row 1 was last changed at 500, so its start is 500 as well; the time spent was not recorded
  // before and begins at 0.
  EXPECT_EQ(progress[0].started, 500);
  EXPECT_EQ(progress[0].seconds, 0);
}

// Links expire and are used up; an account made for a link signs in with no
// password until its link sets one.
TEST(LearnerImport, ALinkWorksOnceAndNotAfterItExpires) {
  // Times are passed in as plain numbers, so the test reaches an expiry without waiting for it.
  const Scratch scratch;
  server::Database db(scratch.path("course.db"));
  server::Accounts accounts(db);
  const server::Learner ann = accounts.add_invited("ann", false);
  // An invited account must refuse every password, the empty one included. The length of the guess
  // moves the clock on, so the three tries come at 1000, 1008 and 1015.
  for (const std::string guess : {"", "!invited", "anything-at-all"})
    EXPECT_FALSE(accounts.sign_in("ann", guess, "192.0.2.1", 1000 + guess.size()).learner) << guess;
  // Made at 1000 for 3600 seconds, the link ends at 4600: it works at 4599 and no longer at 4600
  // itself, neither for the look-up nor for setting a password.
  const std::string expiring = accounts.new_link(ann.id, 1000, 3600);
  EXPECT_TRUE(accounts.link_learner(expiring, 4599));
  EXPECT_FALSE(accounts.link_learner(expiring, 4600));
  EXPECT_FALSE(accounts.use_link(expiring, "a-long-password", 4600));
  // Two links in a row for one learner: making the second withdraws the first, although its time
  // is not up.
  const std::string first = accounts.new_link(ann.id, 1000, 3600);
  const std::string second = accounts.new_link(ann.id, 1000, 3600);
  EXPECT_FALSE(accounts.link_learner(first, 1001)) << "an older link still works";
  EXPECT_TRUE(accounts.use_link(second, "a-long-password", 1001));
  // The refused second use must not have set its password either; the last check, a sign-in with
  // that password, shows it.
  EXPECT_FALSE(accounts.use_link(second, "another-password", 1002));
  // (after the wait that the guesses above earned)
  EXPECT_TRUE(accounts.sign_in("ann", "a-long-password", "192.0.2.1", 2000).learner);
  EXPECT_FALSE(accounts.sign_in("ann", "another-password", "192.0.2.1", 2001).learner);
}

// What /api/trainer lists for the holder of the cookie. A set leaves the order of the learners out
// of the comparison; `query` is appended as it is, so it brings its own question mark.
std::set<std::string> names_seen(unsigned short port, const std::string& cookie,
                                 const std::string& query = "") {
  const auto all = nlohmann::json::parse(request(port, "GET", "/api/trainer" + query, cookie).body,
                                         nullptr, false);
  std::set<std::string> names;
  for (const auto& learner : all["learners"]) names.insert(learner["name"].get<std::string>());
  return names;
}

// Record 0 is the header. The export has a row for each learner and course, so one name can come
// several times; the set counts it once.
std::set<std::string> csv_names(const std::string& csv) {
  std::set<std::string> names;
  const auto records = server::read_csv(csv);
  for (std::size_t i = 1; i < records.size(); ++i) names.insert(records[i].at(0));
  return names;
}

// Accounts are added by the command while the server runs on the same state folder, so the test
// also shows that the server needs no restart to see them.
TEST(TrainerView, ATrainerSeesTheLearnersOfTheirGroupsAndNoTrainers) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string state = s.state().string();
  // ASSERT_EQ returns from this lambda only, not from the test, and needs it to return void.
  // Options go before the name, as the command takes them.
  const auto add = [&](std::vector<std::string> options, const std::string& name) {
    std::vector<std::string> args{"learner", "add", "--state", state};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(name);
    const auto added = course_with_input(args, TestServer::password_of(name) + "\n");
    ASSERT_EQ(added.status, 0) << added.err;
  };
  // With the three made by TestServer this gives: ann and bob in no group, cara in north, dan in
  // both, eve in south; of the trainers tess has no group, nora has north and olga sees all
  // groups.
  add({"--group", "north"}, "cara");
  add({"--group", "south", "--group", "north"}, "dan");
  add({"--group", "south"}, "eve");
  add({"--trainer", "--group", "north"}, "nora");
  add({"--trainer", "--all-groups"}, "olga");
  const auto signed_in = [&](const std::string& name) {
    return server::client::sign_in(s.port(), name, TestServer::password_of(name));
  };
  const std::string tess = signed_in("tess"), nora = signed_in("nora"), olga = signed_in("olga");
  using Names = std::set<std::string>;
  // tess is in no group: the learners in no group.
  EXPECT_EQ(names_seen(s.port(), tess), (Names{"ann", "bob"}));
  // One group in common is enough: nora sees dan, who is in south too, but not eve.
  EXPECT_EQ(names_seen(s.port(), nora), (Names{"cara", "dan"}));
  EXPECT_EQ(names_seen(s.port(), olga), (Names{"ann", "bob", "cara", "dan", "eve"}));
  EXPECT_EQ(names_seen(s.port(), olga, "?group=south"), (Names{"dan", "eve"}));
  // The filter picks from what nora sees anyway. eve is in south as well, but asking for south
  // does not bring her in.
  EXPECT_EQ(names_seen(s.port(), nora, "?group=south"), (Names{"dan"}));
  // South is offered to nora though she is not in it, because dan, whom she sees, is.
  const auto groups = nlohmann::json::parse(request(s.port(), "GET", "/api/trainer", nora).body);
  EXPECT_EQ(groups["groups"], (nlohmann::json{"north", "south"}));

  // The export is the same cohort; a learner gets none.
  const auto csv = request(s.port(), "GET", "/trainer/export.csv", nora);
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.content_type, "text/csv; charset=utf-8");
  EXPECT_EQ(csv_names(csv.body), (Names{"cara", "dan"}));
  EXPECT_EQ(csv_names(request(s.port(), "GET", "/trainer/export.csv?group=south", olga).body),
            (Names{"dan", "eve"}));
  // ann is signed in but no trainer, hence 403; without any sign-in the same address gives 401.
  EXPECT_EQ(request(s.port(), "GET", "/trainer/export.csv", signed_in("ann")).status, 403);
  EXPECT_EQ(request(s.port(), "GET", "/trainer/export.csv").status, 401);
  // And the command's report, for scripts.
  const auto report =
      course_with_input({"learner", "report", "--state", state, "--group", "north", "--csv"}, "");
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(csv_names(report.out), (Names{"cara", "dan"}));
  // The command has no trainer whose view would limit it: without a group it reports every
  // learner, and still no trainers.
  EXPECT_EQ(csv_names(course_with_input({"learner", "report", "--state", state, "--csv"}, "").out),
            (Names{"ann", "bob", "cara", "dan", "eve"}));
  // A learner moved to another group leaves the trainer's view at once.
  const auto moved =
      course_with_input({"learner", "group", "--state", state, "--group", "south", "cara"}, "");
  ASSERT_EQ(moved.status, 0) << moved.err;
  // nora's cookie is the one from before the move: her view is worked out in each request, not at
  // sign-in.
  EXPECT_EQ(names_seen(s.port(), nora), (Names{"dan"}));
  // Seeing all groups is for trainers; cara is a learner, so the command refuses the option with
  // status 2.
  EXPECT_EQ(
      course_with_input({"learner", "group", "--state", state, "--all-groups", "cara"}, "").status,
      2);
}

// Escapes spaces only: `a thief's password` becomes `a+thief's+password`. That is enough for the
// texts used here; one with `&`, `%` or `+` in it would not arrive as it was.
std::string form_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == ' ' ? std::string("+") : std::string(1, c);
  return out;
}

// Follows one link from the import to its second use, then checks that an import that fails leaves
// no account behind.
TEST(LearnerImport, EachNewLearnerSignsInOnceThroughTheirLinkAndSetsTheirPassword) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string state = s.state().string();
  // fay is new, ann was made by TestServer: an account that exists is passed over with a note and
  // does not make the import fail.
  const auto file = s.scratch().write("learners.csv", "name,group,trainer\nfay,north,\nann,,\n");
  const auto links = s.scratch().path("links.csv");
  // The address ends in a slash, and the links are checked below to have just one slash before
  // `welcome`.
  const auto imported =
      course_with_input({"learner", "import", "--state", state, "--links", links.string(), "--url",
                         "http://127.0.0.1:" + std::to_string(s.port()) + "/", file.string()},
                        "");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.err.find("ann has an account already"), std::string::npos) << imported.err;
  struct stat info {};
  // Whoever has a link can set the password of its account, so only the owner of the file may read
  // it.
  ASSERT_EQ(stat(links.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto records = server::read_csv(s.scratch().read("links.csv"));
  ASSERT_EQ(records.size(), 2u);  // the header and fay's
  EXPECT_EQ(records[1][0], "fay");
  const std::string link = records[1][1];
  const std::string prefix = "http://127.0.0.1:" + std::to_string(s.port()) + "/welcome?link=";
  ASSERT_TRUE(link.starts_with(prefix)) << link;
  const std::string token = link.substr(prefix.size());

  // Looking at the page does not use the link up: the same token is posted further down.
  EXPECT_EQ(request(s.port(), "GET", "/welcome?link=" + token).status, 200);
  // Two passwords that differ, or a short one, use nothing up.
  const std::string good = "link=" + token + "&password=fays-new-password&again=fays-new-password";
  EXPECT_EQ(request(s.port(), "POST", "/welcome", {},
                    "link=" + token + "&password=fays-new-password&again=other-password")
                .status,
            400);
  EXPECT_EQ(
      request(s.port(), "POST", "/welcome", {}, "link=" + token + "&password=short&again=short")
          .status,
      400);
  const auto used = request(s.port(), "POST", "/welcome", {}, good);
  ASSERT_EQ(used.status, 303) << used.body;
  // Only the part before the first semicolon, name and value, goes back to the server; the
  // attributes after it are for the browser.
  const std::string cookie = used.set_cookie.substr(0, used.set_cookie.find(';'));
  // The cookie of the answer signs fay in at once, without a separate sign-in with the new
  // password.
  const auto mine = nlohmann::json::parse(request(s.port(), "GET", "/api/courses", cookie).body);
  EXPECT_EQ(mine["learner"], "fay");
  // The second use is refused and changes nothing.
  const auto again = request(s.port(), "POST", "/welcome", {},
                             "link=" + token + "&password=" + form_escaped("a thief's password") +
                                 "&again=" + form_escaped("a thief's password"));
  EXPECT_EQ(again.status, 401);
  EXPECT_TRUE(again.set_cookie.empty());
  EXPECT_NE(again.body.find("used already or has expired"), std::string::npos);
  EXPECT_EQ(request(s.port(), "GET", "/welcome?link=" + token).status, 401);
  // Both passwords are tried: the first still works and the refused one was not set.
  EXPECT_FALSE(server::client::sign_in(s.port(), "fay", "fays-new-password").empty());
  EXPECT_TRUE(server::client::sign_in(s.port(), "fay", "a thief's password").empty());
  // fay is in group north: no trainer of the ungrouped sees her.
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  EXPECT_FALSE(names_seen(s.port(), tess).contains("fay"));

  // A file with a bad row makes no account at all.
  const auto bad = s.scratch().write("bad.csv", "gus,north\n-bad,north\n");
  const auto refused = course_with_input({"learner", "import", "--state", state, bad.string()}, "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("row 2"), std::string::npos) << refused.err;
  EXPECT_EQ(course_with_input({"learner", "list", "--state", state}, "").out.find("gus"),
            std::string::npos);
  // Nor does one whose links cannot be written: no account without its link.
  const auto good_file = s.scratch().write("good.csv", "gus,north\n");
  // The rows are good this time, but the folder for the links does not exist. An account left
  // behind here would be one nobody could sign in to, as its link would be lost.
  const auto unwritten =
      course_with_input({"learner", "import", "--state", state, "--links",
                         s.scratch().path("no-such-folder/links.csv").string(), good_file.string()},
                        "");
  EXPECT_EQ(unwritten.status, 1);
  EXPECT_NE(unwritten.err.find("cannot write"), std::string::npos) << unwritten.err;
  EXPECT_EQ(course_with_input({"learner", "list", "--state", state}, "").out.find("gus"),
            std::string::npos);
}

// A learner's course as their trainer sees it: the answers in words, and
// starting again, which keeps the old session and waits for a closed course.
TEST(TrainerView, ATrainerReadsALearnersAnswersAndLetsThemStartAgain) {
  TestServer s;
  ASSERT_TRUE(s.started());
  const std::string ann = server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  {
    // The page lives in this block only: its end closes the connection, which must happen before
    // the session is edited and started again.
    server::client::PlaySocket page(s.port(), "fixture", ann);
    ASSERT_TRUE(page.read_kind('W')) << s.server_errors();
    // Longer than one second, so that the time spent, counted in whole seconds, is at least 1 when
    // it is checked below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // time in the course
    for (const std::string key : {"x", "\r"}) {
      // Reads until nothing has come for 300 ms, so each key is sent when the course has finished
      // writing and waits for input.
      while (page.read(std::chrono::milliseconds(300))) {
      }
      page.send_key(key);
    }
    ASSERT_TRUE(page.read_kind('E'));
  }
  ASSERT_EQ(s.sessions().size(), 1u);
  const auto old_session = s.sessions()[0];
  // Puts two answers into the session file in place of typed ones. The course may still hold its
  // session just after the page is gone, so the command is repeated until it succeeds.
  ASSERT_TRUE(testsupport::wait_until([&] {
    return testsupport::course({"session", "set", old_session.string(),
                                "saved_answer[1]=Good morning, Dana.",
                                "answer_line[3]=What changed?"})
               .status == 0;
  }));
  const std::string tess =
      server::client::sign_in(s.port(), "tess", TestServer::password_of("tess"));
  const std::string details = "/api/trainer/learner?name=ann&course=fixture";
  const auto shown = nlohmann::json::parse(request(s.port(), "GET", details, tess).body);
  // Exactly these two, the saved answer first: blank cells do not appear, and each index is the
  // cell's own, not its place in the list.
  EXPECT_EQ(shown["answers"],
            (nlohmann::json{{{"cell", "saved_answer[1]"}, {"text", "Good morning, Dana."}},
                            {{"cell", "answer_line[3]"}, {"text", "What changed?"}}}))
      << shown.dump();
  EXPECT_EQ(shown["course_title"], "The field course");
  EXPECT_GE(shown["seconds"], 1) << "the time the page showed the course";
  EXPECT_TRUE(shown["fault"].is_null());
  EXPECT_EQ(request(s.port(), "GET", "/trainer/learner?name=ann&course=fixture", tess).status, 200);
  // Not for a learner, nor for a trainer of another group, nor another site's page.
  EXPECT_EQ(request(s.port(), "GET", details, ann).status, 403);
  const auto nora = course_with_input(
      {"learner", "add", "--state", s.state().string(), "--trainer", "--group", "north", "nora"},
      TestServer::password_of("nora") + "\n");
  ASSERT_EQ(nora.status, 0) << nora.err;
  const std::string noras =
      server::client::sign_in(s.port(), "nora", TestServer::password_of("nora"));
  EXPECT_EQ(request(s.port(), "GET", details, noras).status, 404);
  EXPECT_EQ(request(s.port(), "GET", "/report?course=fixture&learner=ann", noras).status, 404);
  EXPECT_EQ(
      request(s.port(), "POST", "/trainer/start-again", noras, "name=ann&course=fixture").status,
      404);
  // Sent as raw text in order to name a foreign Origin. The cookie is tess's valid one, so the
  // origin alone can cause the 403. Content-Length is the size of the form, 23 bytes, and has to
  // change with it.
  const std::string forged =
      "POST /trainer/start-again HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) +
      "\r\nOrigin: http://elsewhere.example\r\nCookie: " + tess +
      "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 23\r\n"
      "Connection: close\r\n\r\nname=ann&course=fixture";
  EXPECT_TRUE(server::client::exchange_raw(s.port(), forged).starts_with("HTTP/1.1 403"));

  // Starting again: a new session, the old one kept as it was.
  const std::string old_bytes = testsupport::read_file(old_session);
  const auto again =
      request(s.port(), "POST", "/trainer/start-again", tess, "name=ann&course=fixture");
  EXPECT_EQ(again.status, 303);
  EXPECT_EQ(again.location, "/trainer/learner?name=ann&course=fixture");
  const auto fresh = nlohmann::json::parse(request(s.port(), "GET", details, tess).body);
  // The answers were in the old session, so the new beginning shows none.
  EXPECT_EQ(fresh["answers"], nlohmann::json::array());
  EXPECT_EQ(fresh["finished"], false);
  EXPECT_EQ(fresh["started"], shown["started"]);  // kept without forget=1
  EXPECT_EQ(testsupport::read_file(old_session), old_bytes);
  // While the learner has the course open it waits.
  server::client::PlaySocket page(s.port(), "fixture", ann);
  ASSERT_TRUE(page.read_kind('W')) << s.server_errors();
  // The old session and the one begun by starting again; opening the course did not add a third.
  EXPECT_EQ(s.sessions().size(), 2u);
  const auto busy =
      request(s.port(), "POST", "/trainer/start-again", tess, "name=ann&course=fixture&forget=1");
  // forget=1 does not override the learner's open course: it is refused just as a plain restart
  // would be.
  EXPECT_EQ(busy.status, 409);
  EXPECT_NE(busy.body.find("has the course open"), std::string::npos);
}

}  // namespace
