// The learning record store is told of a learner's course: every kind of
// statement valid and taken once, and the statements of the whole demo
// course arriving in order, none twice, also when the store was stopped in
// the middle and started again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/database.h"
#include "server/outbox.h"
#include "server/test_learner.h"
#include "server/test_lrs.h"
#include "server/test_postgres.h"
#include "server/test_server.h"
#include "server/xapi_recorder.h"
#include "server/xapi_sender.h"
#include "server/xapi_statement.h"
#include "testsupport/background.h"
#include "testsupport/course.h"

namespace {

using server::Delivery;
using server::testing::TestLrs;
using server::testing::TestServer;
namespace xapi = server::xapi;

constexpr const char* lrs_user = "course";
// Also searched for in problem texts and in the server's stderr, so it must be a word that would
// not turn up there by chance.
constexpr const char* lrs_password = "lrs-secret-word-7";

// Makes one try by calling the sender directly. No outbox takes part, so the caller sees the
// sender's own verdict and no later try follows.
Delivery send(const server::XapiConfig& lrs, const nlohmann::json& statement) {
  server::OutboxMessage message;
  message.kind = "xapi";
  message.body = statement.dump();
  // The sender is given the flag by reference, so it is a named local that lives until the call
  // has returned. It stays false: the try is never told to stop.
  const std::atomic<bool> going_on{false};
  return xapi::lrs_sender(lrs, going_on)(message);
}

TEST(XapiStatements, EveryKindIsValidAndTheStoreTakesEachOnceAndSaysWhyItDoesNot) {
  testsupport::Scratch scratch;
  // Declared after the scratch folder and so destroyed before it: the store is gone when its
  // folder is removed.
  TestLrs lrs(scratch.path("lrs"), lrs_user, lrs_password);
  ASSERT_TRUE(lrs.started()) << lrs.errors();
  const server::XapiConfig config{lrs.endpoint(), lrs_user, lrs_password, {}};
  // Names with what an IRI or JSON must escape.
  xapi::CourseRun run{"https://course.example:8443", "ann o'Neil",     "demo course/ä?x#y",
                      "The \"Harbour\" Call",        xapi::new_uuid(), xapi::new_uuid()};
  // The order counts: the checks below find the answered statement at index 2 and the progressed
  // one at index 3.
  const std::vector<xapi::Verb> verbs{
      xapi::Verb::launched,  xapi::Verb::initialized, xapi::Verb::answered, xapi::Verb::progressed,
      xapi::Verb::completed, xapi::Verb::passed,      xapi::Verb::failed,   xapi::Verb::terminated};
  std::vector<nlohmann::json> sent;
  for (const xapi::Verb verb : verbs) {
    // Every verb gets the same filled event, since statement() takes from it only what the verb
    // uses. The step goes into the context of all of them. passed_moves_on stays false, so
    // launched says Completed.
    xapi::Event event;
    event.verb = verb;
    event.step = "quiz two";
    event.step_title = "Quiz on phase two";
    event.cell = "saved_answer[1]";
    event.response = "Thé \"best\" price, 10% off\\";
    event.progress = 40;
    event.seconds = 125;
    sent.push_back(xapi::statement(run, event, xapi::new_uuid(), xapi::timestamp_now()));
    const Delivery delivery = send(config, sent.back());
    EXPECT_EQ(delivery.outcome, Delivery::Outcome::delivered)
        << sent.back().dump() << ": " << delivery.problem;
  }
  // The same statement again is the one the store has.
  EXPECT_EQ(send(config, sent.front()).outcome, Delivery::Outcome::delivered);
  const nlohmann::json stored = lrs.statements();
  // Eight statements were made and nine sends succeeded, yet eight are stored. The test has to end
  // here on a mismatch, because the loop indexes the stored list without a bounds check.
  ASSERT_EQ(stored.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(stored[i]["id"], sent[i]["id"]);
    EXPECT_EQ(stored[i]["actor"]["account"]["name"], "ann o'Neil");
    EXPECT_EQ(stored[i]["context"]["registration"], run.registration);
  }
  // The response travels as plain JSON text and must come back byte for byte, with its quotes,
  // percent sign and backslash; only names in activity ids are percent-escaped.
  EXPECT_EQ(stored[2]["result"]["response"], "Thé \"best\" price, 10% off\\");
  EXPECT_EQ(
      stored[3]["result"]["extensions"]["https://w3id.org/xapi/cmi5/result/extensions/progress"],
      40);
  // The first statement's second sending is the only repeat so far.
  EXPECT_EQ(lrs.log()["repeats"], 1);

  // One send that must fail: the settings and registration to use, the outcome expected, and a
  // piece of text the reported problem must contain.
  struct Refusal {
    const char* what;
    server::XapiConfig lrs;
    std::string registration;
    Delivery::Outcome outcome;
    std::string problem;
  };
  // The two outcomes differ in what a later try could change. A registration that is no UUID stays
  // wrong however often it is sent, so the statement is refused; a wrong password lies in the
  // settings, so the statement is kept for later.
  const std::vector<Refusal> refusals{
      {"an invalid statement", config, "not-a-uuid", Delivery::Outcome::refused, "answered 400"},
      {"a wrong password",
       {lrs.endpoint(), lrs_user, "wrong", {}},
       run.registration,
       Delivery::Outcome::later,
       "answered 401"},
  };
  for (const Refusal& r : refusals) {
    xapi::CourseRun other = run;
    other.registration = r.registration;
    // The default event is a launched statement without a step, so in the first case the
    // registration is the one thing wrong with it.
    const Delivery delivery =
        send(r.lrs, xapi::statement(other, {}, xapi::new_uuid(), xapi::timestamp_now()));
    EXPECT_EQ(delivery.outcome, r.outcome) << r.what;
    EXPECT_NE(delivery.problem.find(r.problem), std::string::npos) << r.what << delivery.problem;
    // The first case is the one that sends the real password, so it is the one where a leak could
    // show.
    EXPECT_EQ(delivery.problem.find(lrs_password), std::string::npos) << r.what;
  }
  // JSON cut off in the middle can never be sent as a statement, so it is refused and not kept for
  // another try. The store is still up here, so its absence cannot be the reason.
  server::OutboxMessage garbled;
  garbled.body = "{\"verb\":";
  const std::atomic<bool> going_on{false};
  EXPECT_EQ(xapi::lrs_sender(config, going_on)(garbled).outcome, Delivery::Outcome::refused);
  lrs.stop();
  // The very statement that was delivered twice above now has to wait, as the stopped store is the
  // only difference.
  EXPECT_EQ(send(config, sent.front()).outcome, Delivery::Outcome::later);
}

// A store that takes the connection and never answers does not hold up the
// server's stop: the try is given up, and the statement waits for the next.
TEST(XapiStatements, AStoreThatNeverAnswersDoesNotHoldUpTheOutboxsStop) {
  // The socket listens but the test never accepts. The kernel completes the connection by itself
  // and holds it in the backlog, so the sender connects and then waits for an answer that does not
  // come.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // The port was left at 0, so bind let the kernel choose a free one; it is read back here for the
  // endpoint.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  testsupport::Scratch scratch;
  const std::string database = scratch.path("course.db").string();
  server::Database db(database);
  const xapi::CourseRun run{"https://course.example", "ann",           "demo", "Demo",
                            xapi::new_uuid(),         xapi::new_uuid()};
  server::enqueue(db, "xapi", endpoint,
                  xapi::statement(run, {}, xapi::new_uuid(), xapi::timestamp_now()).dump(), "ann");
  // Held by pointer so that the test can destroy the outbox at a chosen moment and from another
  // thread.
  auto outbox = std::make_unique<server::Outbox>(database, "server-1");
  // The flag is the outbox's own. Through it the outbox's stop reaches a transfer that is already
  // waiting for the store.
  outbox->add_sender("xapi", xapi::lrs_sender({endpoint, "", "", {}}, outbox->stopping()));
  outbox->start();
  // The try is under way once the store's connection waits to be accepted.
  pollfd waiting{listener, POLLIN, 0};
  // A listening socket turns readable when a connection is pending. Without this wait the outbox
  // could be destroyed before its try began, and the test would prove nothing.
  ASSERT_EQ(poll(&waiting, 1, 10'000), 1);
  std::atomic<bool> stopped{false};
  // Destroying the outbox blocks until it has stopped. On a thread of its own, a stop that takes
  // too long is reported by the timed wait below and not only felt as a slow test.
  std::thread stopping([&] {
    outbox.reset();
    stopped = true;
  });
  // Well within the transfer's own limit of 30 s.
  EXPECT_TRUE(testsupport::wait_until([&] { return stopped.load(); }, std::chrono::seconds(10)));
  // Reached also when the expectation above failed: the thread uses locals of this test, and
  // destroying a thread that was not joined ends the program.
  stopping.join();
  close(listener);
  // The message must still be unsent and its lease given back, so that the next outbox can take it
  // without waiting for a lease to run out.
  const auto row = db.query("SELECT sent, lease_expires, attempts FROM outbox").at(0);
  EXPECT_EQ(server::as_int(row.at(0)), 0);
  EXPECT_EQ(server::as_int(row.at(1)), 0);
}

// The verbs of the statements each record of a learner's place adds: what
// changed since the last, once, and a new registration when the course
// begins again.
TEST(XapiStatements, EachRecordTellsWhatChangedSinceTheLastOnce) {
  testsupport::Scratch scratch;
  server::Database db(scratch.path("course.db"));
  db.query("INSERT INTO learner (name, password_hash, created) VALUES ('ann', 'x', 0)");
  const std::int64_t ann = server::as_int(db.query("SELECT id FROM learner").at(0).at(0));
  server::Course course;
  course.name = "demo";
  course.title = "Demo";
  // The course is passed when status_table[12] is exactly 1, so the results below with a 2 give
  // failed and those with a 1 give passed.
  course.passing = controller::Passing{"status_table[12]", controller::Passing::Test::equals, 1};
  // No outbox runs in this test, so the address is never contacted; the statements stay in the
  // table, where the test reads them.
  const server::XapiConfig lrs{"http://lrs/", "", "", {}};
  // One call of record and the verbs it must add, in order. The step serves both as the step
  // number and, as text, as the id of the place.
  struct Record {
    std::string session;
    int step;
    bool finished;
    std::string results;
    xapi::Answers answers;
    std::vector<std::string> verbs;
  };
  // Rows two, four and seven repeat the row before them and add nothing. Row five still holds the
  // old answer to scenario_4, so only saved_answer[1] is told. Row six ends the run: progress
  // comes first, then completed, the verdict and terminated. The last row has a new session, so
  // even the unchanged answer Sam is told again, and one record yields a whole course from
  // launched to terminated.
  const std::vector<Record> records{
      {"s1", 0, false, "{}", {}, {"launched", "initialized"}},
      {"s1", 0, false, "{}", {}, {}},
      {"s1", 2, false, "{}", {{"scenario_4", "Sam"}}, {"answered", "progressed"}},
      {"s1", 2, false, "{}", {{"scenario_4", "Sam"}}, {}},
      {"s1",
       3,
       false,
       "{}",
       {{"scenario_4", "Sam"}, {"saved_answer[1]", "yes"}},
       {"answered", "progressed"}},
      {"s1",
       4,
       true,
       R"({"status_table[12]":2})",
       {},
       {"progressed", "completed", "failed", "terminated"}},
      {"s1", 4, true, R"({"status_table[12]":2})", {}, {}},
      // Begun again: a new registration, the answers told again.
      {"s2",
       4,
       true,
       R"({"status_table[12]":1})",
       {{"scenario_4", "Sam"}},
       {"launched", "initialized", "answered", "progressed", "completed", "passed", "terminated"}},
  };
  std::vector<std::string> registrations;
  // The highest outbox id read so far. Each round looks only at rows above it, which are those its
  // own record added.
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& r = records[i];
    server::Progress progress;
    progress.course = "demo";
    progress.session_id = r.session;
    progress.step_number = r.step;
    progress.steps = 4;
    progress.finished = r.finished;
    progress.results = r.results;
    xapi::Place place{std::to_string(r.step), "", r.answers};
    // The transaction makes whatever the record writes to the database take effect together or not
    // at all.
    db.transaction([&] {
      xapi::record(db, lrs, "https://course.example", ann, "ann", course, progress, place);
    });
    std::vector<std::string> verbs;
    for (const auto& row :
         db.query("SELECT body, stream FROM outbox WHERE id > ? ORDER BY id", {seen})) {
      const auto statement = nlohmann::json::parse(server::as_text(row.at(0)));
      verbs.push_back(statement["verb"]["display"]["en-US"]);
      registrations.push_back(statement["context"]["registration"]);
      // Both runs share the learner's one stream, although their registrations differ.
      EXPECT_EQ(server::as_text(row.at(1)), xapi::stream_of(ann));
    }
    // MAX of an empty table is null; COALESCE turns that into 0, below every id.
    seen = server::as_int(db.query("SELECT COALESCE(MAX(id), 0) FROM outbox").at(0).at(0));
    EXPECT_EQ(verbs, r.verbs) << "record " << i + 1;
  }
  ASSERT_FALSE(registrations.empty());
  // One registration for all statements of s1 and one for those of s2.
  EXPECT_EQ(std::set<std::string>(registrations.begin(), registrations.end()).size(), 2U);
}

// The query must give at least one row whose first column is a number, as a COUNT does; at()
// throws when there is no row.
std::int64_t count(server::Database& db, const std::string& query) {
  return server::as_int(db.query(query).at(0).at(0));
}

TEST(XapiStatements, TheWholeDemoCourseArrivesInOrderOnceAlsoWhenTheStoreWasStoppedInTheMiddle) {
  const auto demo = server::testing::demo_course();
  ASSERT_TRUE(std::filesystem::exists(demo / "course.toml")) << "the demo course is not built";
  const auto feeds = server::testing::demo_feeds(demo);
  ASSERT_FALSE(feeds.empty());
  testsupport::Scratch scratch;
  TestLrs lrs(scratch.path("lrs"), lrs_user, lrs_password);
  ASSERT_TRUE(lrs.started()) << lrs.errors();
  // The short retry times let many tries fit into the waits below: the first after 50 ms, later
  // ones at most 200 ms apart.
  const auto config = scratch.write(
      "serve.toml",
      "[xapi]\nendpoint = \"" + lrs.endpoint() + "\"\nusername = \"" + lrs_user +
          "\"\npassword_file = \"" + lrs.password_file().string() +
          "\"\n[outbox]\nfirst_retry_ms = 50\nlongest_retry_ms = 200\npoll_ms = 50\n");
  server::testing::ServerSetup setup;
  setup.built_courses = true;
  // Needed because the server does not start with an [xapi] section but no public origin, as the
  // last test shows.
  setup.public_origin = true;
  setup.extra_args = {"--config", config.string()};
  TestServer s(setup);
  ASSERT_TRUE(s.started());
  const std::string cookie =
      server::client::sign_in(s.port(), "ann", TestServer::password_of("ann"));
  ASSERT_NE(cookie, "");
  // A second connection to the running server's own database, to watch its outbox from outside.
  server::Database db(s.state() / "course.db");

  server::testing::DemoLearner learner(s.port(), cookie, feeds);
  ASSERT_TRUE(learner.run(feeds.size() / 2)) << learner.problem() << s.server_errors();
  // Some statements must have arrived before the store goes down; otherwise the stop would fall
  // before the course and not in its middle.
  ASSERT_TRUE(testsupport::wait_until([&] { return lrs.statements().size() >= 3; }))
      << s.server_errors() << lrs.errors();
  lrs.stop();
  ASSERT_TRUE(learner.run(feeds.size())) << learner.problem() << s.server_errors();
  ASSERT_TRUE(learner.finished());
  // The statements of the rest wait, tried again while the store is down.
  ASSERT_TRUE(testsupport::wait_until([&] {
    // Two things must hold before the store returns: some message has failed and been tried again,
    // and the end of the course is recorded. The closing statements are then made during the
    // outage.
    return count(db, "SELECT COUNT(*) FROM outbox WHERE sent = 0 AND attempts > 1") > 0 &&
           count(db, "SELECT COUNT(*) FROM xapi_run WHERE finished = 1") == 1;
  })) << s.server_errors();
  ASSERT_TRUE(lrs.start()) << lrs.errors();
  ASSERT_TRUE(testsupport::wait_until([&] {
    return count(db, "SELECT COUNT(*) FROM outbox WHERE sent = 0") == 0;
  })) << s.server_errors();

  // Every statement the server made, once each, in the order it made them.
  std::vector<std::string> made;
  for (const auto& row : db.query("SELECT body FROM outbox ORDER BY id"))
    made.push_back(nlohmann::json::parse(server::as_text(row.at(0))).at("id"));
  const nlohmann::json stored = lrs.statements();
  std::vector<std::string> arrived;
  for (const auto& statement : stored) arrived.push_back(statement.at("id"));
  // Compares whole lists, so a lost, extra or swapped statement fails. The stored list also covers
  // what arrived before the stop, so the store has to keep it over the restart.
  EXPECT_EQ(arrived, made);
  // Equal lists alone would still allow an id that the server itself had made twice.
  EXPECT_EQ(std::set<std::string>(arrived.begin(), arrived.end()).size(), arrived.size());
  EXPECT_TRUE(lrs.log()["refused"].empty()) << lrs.log().dump();

  std::vector<std::string> verbs;
  std::map<std::string, int> kinds;
  int progress = -1;
  const std::string origin = "http://127.0.0.1:" + std::to_string(s.port());
  for (const auto& statement : stored) {
    // The verb's base address, up to and including /verbs/, is 31 characters long; what is left is
    // the bare name, such as launched.
    const std::string verb = statement["verb"]["id"].get<std::string>().substr(31);
    verbs.push_back(verb);
    ++kinds[verb];
    EXPECT_EQ(statement["actor"]["account"],
              (nlohmann::json{{"homePage", origin}, {"name", "ann"}}));
    // The outage must not split the course into two runs.
    EXPECT_EQ(statement["context"]["registration"], stored.front()["context"]["registration"]);
    if (verb == "progressed") {
      const int now = statement["result"]["extensions"]
                               ["https://w3id.org/xapi/cmi5/result/extensions/progress"];
      // Strictly greater, so the same percentage may not be told twice. The start of -1 lets a
      // first value of 0 pass.
      EXPECT_GT(now, progress);
      progress = now;
    }
    if (verb == "answered") {
      EXPECT_FALSE(statement["result"]["response"].get<std::string>().empty());
      EXPECT_TRUE(statement["context"]["extensions"].contains(origin + "/xapi/extensions/step"));
    }
  }
  // Room for two opening and three closing statements and at least one between them. It also keeps
  // the indexes counted from the end below from going under zero.
  ASSERT_GE(verbs.size(), 6U);
  EXPECT_EQ(std::vector<std::string>(verbs.begin(), verbs.begin() + 2),
            (std::vector<std::string>{"launched", "initialized"}));
  EXPECT_EQ(verbs[verbs.size() - 3], "completed");
  // Either verdict will do; what is fixed is its place between completed and terminated.
  EXPECT_TRUE(verbs[verbs.size() - 2] == "passed" || verbs[verbs.size() - 2] == "failed")
      << verbs[verbs.size() - 2];
  EXPECT_EQ(verbs.back(), "terminated");
  EXPECT_EQ(progress, 100);
  EXPECT_GE(kinds["answered"], 1);
  EXPECT_EQ(kinds["launched"], 1);
  EXPECT_EQ(kinds["completed"], 1);
  // The store's secret is in no message of the server's.
  EXPECT_EQ(s.server_errors().find(lrs_password), std::string::npos);
  // Shows that the server did write about the failed tries, so the search for the secret above was
  // made in text that speaks of the store.
  EXPECT_NE(s.server_errors().find("not delivered yet"), std::string::npos);
}

// Two servers on one PostgreSQL database, a learner on each at once: both
// servers' outboxes send from the one table, and each learner's statements
// still arrive once each, in the order they were made.
TEST(XapiStatements, TwoServersOnOneDatabaseSendEachLearnersStatementsOnceInOrder) {
  const auto demo = server::testing::demo_course();
  ASSERT_TRUE(std::filesystem::exists(demo / "course.toml")) << "the demo course is not built";
  const auto feeds = server::testing::demo_feeds(demo);
  auto& cluster = server::testing::shared_cluster();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  testsupport::Scratch scratch;
  TestLrs lrs(scratch.path("lrs"), lrs_user, lrs_password);
  ASSERT_TRUE(lrs.started()) << lrs.errors();
  const auto config = scratch.write(
      "serve.toml",
      "[xapi]\nendpoint = \"" + lrs.endpoint() + "\"\nusername = \"" + lrs_user +
          "\"\npassword_file = \"" + lrs.password_file().string() +
          "\"\n[outbox]\nfirst_retry_ms = 50\nlongest_retry_ms = 200\npoll_ms = 20\n");
  server::testing::ServerSetup setup;
  setup.built_courses = true;
  setup.public_origin = true;
  setup.extra_args = {"--config", config.string()};
  // A database of its own within the shared cluster. Both servers are started from this one setup
  // and so meet in the same tables.
  setup.database = cluster.new_database();
  TestServer first(setup);
  TestServer second(setup);
  ASSERT_TRUE(first.started() && second.started());
  std::vector<std::unique_ptr<server::testing::DemoLearner>> learners;
  std::vector<std::thread> taking;
  std::vector<bool> finished(2, false);
  int i = 0;
  for (const auto& [s, name] : {std::pair{&first, "ann"}, std::pair{&second, "bob"}}) {
    const std::string cookie =
        server::client::sign_in(s->port(), name, TestServer::password_of(name));
    ASSERT_NE(cookie, "");
    learners.push_back(std::make_unique<server::testing::DemoLearner>(s->port(), cookie, feeds));
    taking.emplace_back([&, at = i] {
      finished[at] = learners[at]->run(feeds.size()) && learners[at]->finished();
    });
    ++i;
  }
  for (auto& thread : taking) thread.join();
  ASSERT_TRUE(finished[0] && finished[1]) << first.server_errors() << second.server_errors();
  server::Database db(setup.database);
  // Both conditions are needed: between two statements of a course still going on, the outbox can
  // be empty for a moment. With both runs finished, an empty outbox means that everything has
  // arrived.
  ASSERT_TRUE(testsupport::wait_until([&] {
    return count(db, "SELECT COUNT(*) FROM xapi_run WHERE finished = 1") == 2 &&
           count(db, "SELECT COUNT(*) FROM outbox WHERE sent = 0") == 0;
  })) << first.server_errors()
      << second.server_errors();

  // Grouped by learner, because the order is promised within one learner's statements only; ann's
  // and bob's may mix in any way.
  std::map<std::string, std::vector<std::string>> made;
  for (const auto& row : db.query("SELECT body FROM outbox ORDER BY id")) {
    const auto statement = nlohmann::json::parse(server::as_text(row.at(0)));
    made[statement["actor"]["account"]["name"]].push_back(statement["id"]);
  }
  std::map<std::string, std::vector<std::string>> arrived;
  for (const auto& statement : lrs.statements())
    arrived[statement["actor"]["account"]["name"]].push_back(statement["id"]);
  // Two empty maps would be equal as well, so first make sure that both learners are there.
  ASSERT_EQ(made.size(), 2U);
  EXPECT_EQ(arrived, made);
  const nlohmann::json log = lrs.log();
  EXPECT_TRUE(log["refused"].empty()) << log.dump();
  // The comparison above cannot show a double sending, since the store keeps one copy of a
  // repeated statement. Its count of repeats can: no message was sent by both servers.
  EXPECT_EQ(log["repeats"], 0) << log.dump();
  // Both servers sent some: the table is shared, not split by learner.
  std::set<std::string> holders;
  for (const auto& row : db.query("SELECT DISTINCT holder FROM outbox"))
    holders.insert(server::as_text(row.at(0)));
  EXPECT_EQ(holders.size(), 2U);
}

// The server refuses settings of a store it cannot use; `course learner`,
// which reads the same file for the state folder, needs none of the secret.
TEST(XapiStatements, AServerRefusesAStoreItCannotUseAndTheLearnerCommandsNeedNoSecret) {
  testsupport::Scratch scratch;
  std::filesystem::create_directories(scratch.path("courses"));
  // Has to stand first in the file: in TOML, a key written after the [xapi] header would belong to
  // that table. For the same reason public_origin precedes the header in the second case.
  const std::string folders = "courses = \"" + scratch.path("courses").string() + "\"\nstate = \"" +
                              scratch.path("state").string() + "\"\n";
  struct Case {
    std::string settings;
    int status;
    std::string message;
  };
  // The first case lacks the public origin and ends with status 2. The second has one and so gets
  // as far as the password file, which cannot be read: status 1.
  const std::vector<Case> cases{
      {"[xapi]\nendpoint = \"http://lrs/\"\n", 2, "[xapi] needs public_origin"},
      {"public_origin = \"https://course.example\"\n[xapi]\nendpoint = \"http://lrs/\"\n"
       "password_file = \"/no/such/secret\"\n",
       1, "[xapi] password_file /no/such/secret cannot be read"},
  };
  for (const Case& c : cases) {
    const auto config = scratch.write("serve.toml", folders + c.settings);
    const auto run = server::testing::course_with_input(
        {"serve", "--config", config.string(), "--allow-root"}, "");
    EXPECT_EQ(run.status, c.status) << c.settings << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.settings << run.err;
    // Run on the very file that serve has just refused, so its success shows that the [xapi]
    // settings do not stand in this command's way.
    const auto listed =
        server::testing::course_with_input({"learner", "list", "--config", config.string()}, "");
    EXPECT_EQ(listed.status, 0) << c.settings << listed.err;
  }
}

}  // namespace
