// HAProxy with docs/haproxy.cfg as it stands in front of course servers:
// health checks, the page's WebSocket, a learner kept on the server that
// signed them in, and the learner sent elsewhere when that server dies.
#include <gtest/gtest.h>
#include <signal.h>

#include "server/test_client.h"
#include "server/test_haproxy.h"
#include "server/test_server.h"

namespace {

using server::client::PlaySocket;
using server::client::request;
using server::testing::Balancer;
using server::testing::TestServer;

// The page of a signed-in learner has the course's canvas; the sign-in page has not.
bool signed_in_page(unsigned short port, const std::string& cookie) {
  const auto page = request(port, "GET", "/", cookie);
  return page.status == 200 && page.body.find("<canvas") != std::string::npos;
}

TEST(Balancer, KeepsALearnerOnTheirServerCarriesThePageAndSendsThemOnWhenItDies) {
  // Two servers with state folders of their own: a sign-in is good only on
  // the server that made it, so a page that shows the learner signed in
  // came from that server.
  TestServer first;
  TestServer second;
  ASSERT_TRUE(first.started() && second.started());
  Balancer balancer({first.port(), second.port()});
  ASSERT_TRUE(balancer.started()) << balancer.errors();

  std::vector<std::string> cookies;
  for (const std::string name : {"ann", "bob", "ann", "bob"}) {
    const std::string cookie =
        server::client::sign_in(balancer.port(), name, TestServer::password_of(name));
    ASSERT_NE(cookie, "") << name;
    cookies.push_back(cookie);
  }
  for (int round = 0; round < 5; ++round)
    for (const auto& cookie : cookies) EXPECT_TRUE(signed_in_page(balancer.port(), cookie));

  // The course's WebSocket goes through as the page opens it.
  {
    PlaySocket page(balancer.port(), "fixture", cookies.front());
    ASSERT_EQ(page.status(), 101);
    EXPECT_TRUE(page.read_kind('F')) << first.server_errors() << second.server_errors();
  }

  // The server of the first learner dies: within the health checks' second
  // the balancer answers from the other server (which does not know the
  // sign-in, so it shows the sign-in page), never an error.
  const pid_t dead = signed_in_page(first.port(), cookies.front()) ? first.pid() : second.pid();
  const unsigned short alive = dead == first.pid() ? second.port() : first.port();
  const unsigned short dead_port = dead == first.pid() ? first.port() : second.port();
  kill(dead, SIGKILL);
  // The server's own end reaps it; its port refuses connections once the
  // last of its threads is gone.
  testsupport::wait_until([&] { return testsupport::process_gone(dead); });
  testsupport::wait_until([&] { return request(dead_port, "GET", "/healthz").status == 0; });
  // At once, before the health checks take it out: a request the dead
  // server refuses is tried again at the living one, not at the dead one
  // again and then answered with an error.
  for (const auto& cookie : cookies)
    EXPECT_EQ(request(balancer.port(), "GET", "/", cookie).status, 200);
  EXPECT_TRUE(testsupport::wait_until(
      [&] {
        const auto page = request(balancer.port(), "GET", "/", cookies.front());
        return page.status == 200 && !signed_in_page(balancer.port(), cookies.front());
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(request(balancer.port(), "GET", "/healthz").status, 200);
  // Learners of the living server stay where they are.
  for (const auto& cookie : cookies) {
    if (signed_in_page(alive, cookie)) {
      EXPECT_TRUE(signed_in_page(balancer.port(), cookie));
    }
  }
}

}  // namespace
