// cluster-figures: the course servers behind HAProxy (docs/haproxy.cfg as it
// stands) with their accounts and sessions in one PostgreSQL cluster of the
// run's own. For 1, 2 and 3 servers, 30 learners take the demo course at once
// through the balancer; the figures are the time from a key sent to the
// screen change that answers it (against one learner alone on one server,
// straight to it), and, with 2 and 3 servers, the time from a server killed
// half-way to its learners back at their place on another (against the
// lease a dead server keeps). Each is measured in three rounds, the
// reference in each round too.
//
// Some of the demo's pages take their time by themselves (pictures drawn, a
// pause before the next line): the keys that end them are answered late
// whatever the server does. The server's share is told apart by the keys
// the demo answers at once: those a learner alone sees answered in under
// 2 ms in every round.
//
//   cluster-figures BIN_DIR BENCH_DIR COURSES_DIR [--learners N]
//
// Prints rows of bench/run's table. Fails only when a learner does not
// finish the course.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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
  std::vector<double> key_to_screen;   // ms
  std::vector<std::size_t> key_feeds;  // the feed each of them answered
  std::vector<double> back_after;      // ms, the learners of the killed server
  bool finished = true;
};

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
    const auto& answered = person->key_feeds();
    figures.key_feeds.insert(figures.key_feeds.end(), answered.begin(), answered.end());
    if (person->reopened() > 0)
      figures.back_after.push_back(
          std::chrono::duration<double, std::milli>(person->back_after()).count());
  }
  return figures;
}

// The keys of `run` whose feed is one of `quick`.
std::vector<double> quick_keys(const Run& run, const std::vector<bool>& quick) {
  std::vector<double> times;
  for (std::size_t i = 0; i < run.key_to_screen.size(); ++i)
    if (run.key_feeds[i] < quick.size() && quick[run.key_feeds[i]])
      times.push_back(run.key_to_screen[i]);
  return times;
}

double p99(const std::vector<double>& times) {
  return figures::percentile(times, 0.99);
}

double slowest(const std::vector<double>& times) {
  return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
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
  constexpr int rounds = 3;
  constexpr double quick_ms = 2.0;
  std::vector<Run> alone;
  std::array<std::vector<Run>, 3> cluster;  // by count of servers - 1
  bool finished = true;
  for (int round = 0; round < rounds; ++round) {
    alone.push_back(run(postgres, 1, 1, false, false, feeds));
    finished = finished && alone.back().finished;
    for (int count = 1; count <= 3; ++count) {
      cluster.at(static_cast<std::size_t>(count - 1))
          .push_back(run(postgres, count, learners, true, count > 1, feeds));
      finished = finished && cluster.at(static_cast<std::size_t>(count - 1)).back().finished;
    }
  }
  // A feed is quick when a learner alone saw it answered in under 2 ms in
  // every round (a feed a round did not time, a program start, is not).
  std::vector<double> alone_slowest(feeds.size(), 0);
  std::vector<int> timed(feeds.size(), 0);
  for (const Run& r : alone)
    for (std::size_t i = 0; i < r.key_to_screen.size(); ++i) {
      const std::size_t feed = r.key_feeds[i];
      if (feed >= feeds.size()) continue;
      alone_slowest[feed] = std::max(alone_slowest[feed], r.key_to_screen[i]);
      ++timed[feed];
    }
  std::vector<bool> quick(feeds.size(), false);
  for (std::size_t feed = 0; feed < feeds.size(); ++feed)
    quick[feed] = timed[feed] == rounds && alone_slowest[feed] < quick_ms;
  std::vector<double> alone_p99, alone_quick_p99;
  for (const Run& r : alone) {
    alone_p99.push_back(p99(r.key_to_screen));
    alone_quick_p99.push_back(p99(quick_keys(r, quick)));
  }
  const std::string n = std::to_string(learners);
  const std::string of_rounds = ", min / median / max of " + std::to_string(rounds) + " rounds";
  for (int count = 1; count <= 3; ++count) {
    const auto& runs = cluster.at(static_cast<std::size_t>(count - 1));
    std::vector<double> all_p99, all_p50, all_max, quick_p99, back, back_slowest;
    for (const Run& r : runs) {
      all_p99.push_back(p99(r.key_to_screen));
      all_p50.push_back(figures::median(r.key_to_screen));
      all_max.push_back(slowest(r.key_to_screen));
      quick_p99.push_back(p99(quick_keys(r, quick)));
      if (!r.back_after.empty()) {
        back.push_back(figures::median(r.back_after) / 1000);
        back_slowest.push_back(slowest(r.back_after) / 1000);
      }
    }
    const std::string what = "cluster, key to screen through HAProxy, " + std::to_string(count) +
                             " server" + (count > 1 ? "s" : "") + ", " + n +
                             " learners in the demo course" +
                             (count > 1 ? ", one server killed half-way" : "");
    figures::row(what + " (p99" + of_rounds + ")",
                 figures::spread(all_p99, 2) + " ms (median " + figures::spread(all_p50, 2) +
                     " ms, slowest " + figures::spread(all_max, 1) + " ms)",
                 figures::spread(alone_p99, 2) + " ms (one learner alone, straight to one server)",
                 figures::fixed(figures::median(all_p99) / figures::median(alone_p99), 2) + "x",
                 "p99 under 50 ms");
    figures::row(
        what + ", the keys the demo answers at once (p99" + of_rounds + ")",
        figures::spread(quick_p99, 2) + " ms",
        figures::spread(alone_quick_p99, 2) + " ms (the same keys, one learner alone)",
        figures::fixed(figures::median(quick_p99) / figures::median(alone_quick_p99), 2) + "x",
        "p99 under 50 ms");
    if (!back.empty()) {
      figures::row(
          "cluster, a killed server's learners back at their place, " + std::to_string(count) +
              " servers (median and slowest of " + std::to_string(runs.front().back_after.size()) +
              " learners" + of_rounds + ")",
          figures::spread(back, 2) + " s, slowest " + figures::spread(back_slowest, 2) + " s",
          "2.00 s (the lease a dead server keeps)",
          figures::fixed(figures::median(back_slowest) / 2.0, 2) + "x", "under 5 s");
    }
  }
  std::cout.flush();
  return finished ? 0 : 1;
}
