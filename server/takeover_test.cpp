// A learner's course moving between servers that store their sessions in one
// PostgreSQL database: a server that dies keeps its lease until it expires,
// then the next server takes the course on at its last stored save.
#include <gtest/gtest.h>
#include <signal.h>

#include "server/session_store.h"
#include "server/test_client.h"
#include "server/test_postgres.h"
#include "server/test_server.h"

namespace {

using server::client::PlaySocket;
using server::testing::ServerSetup;
using server::testing::TestServer;

// Both servers keep their accounts and sessions in one database.
TEST(Takeover, ACourseWhoseServerDiedGoesOnAtTheNextFromItsLastStoredSave) {
  auto& cluster = server::testing::shared_cluster();
  ASSERT_TRUE(cluster.started()) << cluster.problem();
  const std::string database = cluster.new_database();
  ServerSetup setup;
  setup.database = database;
  TestServer first(setup);
  TestServer second(setup);
  ASSERT_TRUE(first.started() && second.started());
  const auto store_db = server::sql::connect(database);
  server::SessionStore reader(*store_db, "the test", std::chrono::seconds(3));
  const server::CourseKey ann_course{1, "fixture"};

  std::string typed_screen;
  {
    const std::string ann = server::client::sign_in(first.port(), "ann", "ann-secret-pass");
    PlaySocket page(first.port(), "fixture", ann);
    ASSERT_EQ(page.status(), 101) << first.server_errors();
    ASSERT_TRUE(page.read_kind('W')) << first.server_errors();
    // The start of the course was a save: it reaches the database.
    ASSERT_TRUE(testsupport::wait_until([&] { return reader.load(ann_course).has_value(); }))
        << first.server_errors();
    // While the first server runs the course, the second does not get it.
    const std::string at_second = server::client::sign_in(second.port(), "ann", "ann-secret-pass");
    ASSERT_NE(at_second, "") << second.server_errors();
    PlaySocket refused(second.port(), "fixture", at_second);
    ASSERT_EQ(refused.status(), 101);
    const auto told = refused.read_kind('E', std::chrono::seconds(10));
    ASSERT_TRUE(told);
    EXPECT_NE(told->find("another server"), std::string::npos) << *told;
    // Keys typed after the save are on the screen only.
    page.send_key("a");
    page.send_key("b");
    ASSERT_TRUE(page.read_kind('W'));
  }
  const auto stored = reader.load(ann_course);
  ASSERT_TRUE(stored);
  kill(first.pid(), SIGKILL);
  // The server's own end reaps it.
  testsupport::wait_until([&] { return testsupport::process_gone(first.pid()); });

  // The second server waits out the dead server's lease, then starts the
  // course from the stored save: the session file it plays is those bytes.
  const std::string ann = server::client::sign_in(second.port(), "ann", "ann-secret-pass");
  const auto asked = std::chrono::steady_clock::now();
  PlaySocket page(second.port(), "fixture", ann);
  ASSERT_EQ(page.status(), 101);
  const auto frame = page.read_kind('F', std::chrono::seconds(10));
  ASSERT_TRUE(frame) << second.server_errors();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  const auto sessions = second.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  // The course started from the stored bytes (its start saved them again,
  // one generation on, and stored that save in turn).
  ASSERT_TRUE(testsupport::wait_until([&] {
    const auto now = reader.load(ann_course);
    return now && now->generation > stored->generation &&
           now->bytes == testsupport::read_file(sessions.front());
  })) << second.server_errors();
  // Typed once the course waits for a key, as a person types.
  ASSERT_TRUE(page.read_kind('W'));
  page.send_key("z");
  page.send_key("\r");
  const auto ended = page.read_kind('E');
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->at(1), '\0') << *ended;
}

}  // namespace
