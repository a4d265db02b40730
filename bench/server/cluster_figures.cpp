// cluster-figures: the course servers behind HAProxy (docs/haproxy.cfg as it
// stands) with their accounts and sessions in one PostgreSQL cluster of the
// run's own. For 1, 2 and 3 servers, 30 learners take the demo course at once
// through the balancer; the figures are the time from a key sent to the
// screen change that answers it (against one learner alone on one server,
// straight to it), and, with 2 and 3 servers, the time from a server killed
// half-way to its learners back at their place on another (against the
// lease a dead server keeps).
//
//   cluster-figures BIN_DIR BENCH_DIR COURSES_DIR [--learners N]
//
// Prints rows of bench/run's table. Fails only when a learner does not
// finish the course.
#include <gtest/gtest.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

#include "bench/figures/measure.h"
#include "server/accounts.h"
#include "server/database.h"
#include "server/test_haproxy.h"
#include "server/test_learner.h"
#include "server/test_postgres.h"
#include "server/test_server.h"

namespace {

using server::testing::Balancer;
using server::testing::DemoLearner;
using server::testing::ServerSetup;
using server::testing::TestServer;

struct Run {
  std::vector<double> key_to_screen;  // ms
  std::vector<double> back_after;     // ms, the learners of the killed server
  bool finished = true;
};

std::string format(const char* pattern, double a, double b) {
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), pattern, a, b);
  return text.data();
}

Run run(server::testing::PostgresCluster& postgres, int count, int learners, bool balanced,
        bool kill_one, const std::vector<platform::KeyFeed>& feeds) {
  ServerSetup setup;
  setup.built_courses = true;
  setup.database = postgres.new_database();
  std::vector<std::unique_ptr<TestServer>> servers;
  std::vector<unsigned short> ports;
  for (int i = 0; i < count; ++i) {
    servers.push_back(std::make_unique<TestServer>(setup));
    ports.push_back(servers.back()->port());
  }
  server::Database db(setup.database);
  server::Accounts accounts(db);
  std::vector<std::string> cookies;
  for (int i = 0; i < learners; ++i) {
    const auto learner = accounts.add_invited("learner" + std::to_string(i), false);
    cookies.push_back("course_signin=" + accounts.new_token(learner.id, std::time(nullptr), 3600));
  }
  std::unique_ptr<Balancer> balancer;
  if (balanced) balancer = std::make_unique<Balancer>(ports);
  const unsigned short port = balanced ? balancer->port() : ports.front();
  std::vector<std::unique_ptr<DemoLearner>> people;
  for (const auto& cookie : cookies)
    people.push_back(std::make_unique<DemoLearner>(port, cookie, feeds));
  const auto all_run = [&](std::size_t stop_at) {
    std::vector<std::thread> threads;
    for (auto& person : people) threads.emplace_back([&] { person->run(stop_at); });
    for (auto& thread : threads) thread.join();
  };
  all_run(feeds.size() / 2);
  if (kill_one) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the saves reach the database
    std::size_t victim = 0;
    for (std::size_t i = 1; i < servers.size(); ++i)
      if (servers[i]->sessions().size() > servers[victim]->sessions().size()) victim = i;
    kill(servers[victim]->pid(), SIGKILL);
  }
  all_run(feeds.size());
  Run figures;
  for (const auto& person : people) {
    if (!person->finished()) {
      std::cerr << "cluster-figures: a learner did not finish: " << person->problem() << '\n';
      figures.finished = false;
    }
    const auto& times = person->key_to_screen();
    figures.key_to_screen.insert(figures.key_to_screen.end(), times.begin(), times.end());
    if (person->reopened() > 0)
      figures.back_after.push_back(
          std::chrono::duration<double, std::milli>(person->back_after()).count());
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: cluster-figures BIN_DIR BENCH_DIR COURSES_DIR [--learners N]\n";
    return 2;
  }
  int learners = 30;
  if (argc >= 6 && std::string_view(argv[4]) == "--learners")
    std::from_chars(argv[5], argv[5] + std::strlen(argv[5]), learners);
  setenv("COURSE_BIN", argv[1], 1);
  const std::filesystem::path demo = std::filesystem::path(argv[3]) / "demo";
  const auto feeds = server::testing::demo_feeds(demo);
  auto& postgres = server::testing::shared_cluster();
  if (!postgres.started()) {
    std::cerr << "cluster-figures: " << postgres.problem() << '\n';
    return 1;
  }
  const Run alone = run(postgres, 1, 1, false, false, feeds);
  const double alone_p50 = figures::median(alone.key_to_screen);
  const double alone_p99 = figures::percentile(alone.key_to_screen, 99);
  bool finished = alone.finished;
  const std::string n = std::to_string(learners);
  for (int count = 1; count <= 3; ++count) {
    const Run r = run(postgres, count, learners, true, count > 1, feeds);
    finished = finished && r.finished;
    const double p50 = figures::median(r.key_to_screen);
    const double p99 = figures::percentile(r.key_to_screen, 99);
    std::cout << "| cluster, key to screen through HAProxy, " << count << " server"
              << (count > 1 ? "s" : "") << ", " << n << " learners in the demo course"
              << (count > 1 ? ", one server killed half-way" : "") << " (median / p99) | "
              << format("%.2f / %.2f ms", p50, p99) << " | "
              << format("%.2f / %.2f ms", alone_p50, alone_p99)
              << " (one learner alone, straight to one server) | "
              << format("%.2fx", p99 / alone_p99, 0) << " | p99 under 50 ms |\n";
    if (count > 1 && !r.back_after.empty()) {
      std::cout << "| cluster, a killed server's learners back at their place, " << count
                << " servers (median / slowest of " << r.back_after.size() << ") | "
                << format("%.2f / %.2f s", figures::median(r.back_after) / 1000,
                          *std::max_element(r.back_after.begin(), r.back_after.end()) / 1000)
                << " | 2.00 s (the lease a dead server keeps) | "
                << format("%.2fx",
                          *std::max_element(r.back_after.begin(), r.back_after.end()) / 2000, 0)
                << " | under 5 s |\n";
    }
    std::cout.flush();
  }
  return finished ? 0 : 1;
}
