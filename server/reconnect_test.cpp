// The learner's page when the server under it dies: it says so on the
// screen, opens the connection again by itself, and the course goes on at
// the last saved place on the server that takes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "server/test_browser.h"
#include "server/test_haproxy.h"
#include "server/test_postgres.h"
#include "server/test_server.h"

namespace {

using server::testing::Balancer;
using server::testing::Browser;
using server::testing::ServerSetup;
using server::testing::TestServer;

TEST(PageReconnect, ThePageSaysTheConnectionWasLostAndGoesOnAtTheNextServer) {
  auto& postgres = server::testing::shared_cluster();
  ASSERT_TRUE(postgres.started()) << postgres.problem();
  ServerSetup setup;
  setup.database = postgres.new_database();
  TestServer first(setup);
  TestServer second(setup);
  ASSERT_TRUE(first.started() && second.started());
  Balancer balancer({first.port(), second.port()});
  ASSERT_TRUE(balancer.started()) << balancer.errors();
  const testsupport::Scratch scratch;
  Browser browser(scratch);
  ASSERT_TRUE(browser.started()) << scratch.read("chromedriver.log");
  const std::string site = "http://127.0.0.1:" + std::to_string(balancer.port());
  ASSERT_TRUE(browser.sign_in(site, "ann", TestServer::password_of("ann")));
  browser.go(site + "/?course=fixture");
  const auto status = [&] {
    return browser.run("return document.getElementById('status').textContent").get<std::string>();
  };
  const auto drawn = [&] {
    return browser.run("return window.courseScreen ? 1 : 0") == 1 && status().empty() &&
           (first.sessions().size() + second.sessions().size()) == 1;
  };
  ASSERT_TRUE(testsupport::wait_until(drawn));

  TestServer& serving = first.sessions().empty() ? second : first;
  kill(serving.pid(), SIGKILL);
  std::string said;
  EXPECT_TRUE(testsupport::wait_until([&] {
    said = status();
    return said.find("Connecting again") != std::string::npos;
  })) << said;
  EXPECT_NE(said.find("lost"), std::string::npos) << said;
  // Back on the other server, at the course's first screen: the line goes.
  TestServer& other = &serving == &first ? second : first;
  EXPECT_TRUE(testsupport::wait_until(
      [&] { return status().empty() && other.sessions().size() == 1; }, std::chrono::seconds(20)))
      << status() << other.server_errors();
  // A moment for the program to come to its wait, as a person looks first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  browser.press("z");
  browser.press("\ue007");  // Enter
  EXPECT_TRUE(testsupport::wait_until([&] {
    return browser.run("return document.getElementById('status').dataset.ended") == "1";
  })) << status();
}

}  // namespace
