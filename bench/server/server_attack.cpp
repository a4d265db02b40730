// server-attack-figures: how `course serve` answers while it is attacked, as
// rows of bench/run's table, each beside its baseline from the same run.
//
//   sign-in flood   the time of GET /healthz and of the signed-in learner's
//                   page (p99 of 300 requests, each on a new connection) and
//                   of a key to its screen change over the course's
//                   WebSocket (p99 of 40 keys) while 20 and 200 clients
//                   send wrong sign-ins as fast as
//                   they are answered, each try from an address of its own,
//                   against the same requests with no flood
//   locked database the time from a learner's key to the screen change that
//                   answers it (p99) while another process holds the
//                   database's write lock for 20 s (and other learners open
//                   a course and end one meanwhile), against the same keys
//                   with the database free
//
//   server-attack-figures [BIN_DIR BENCH_DIR COURSES_DIR]   (as bench/run starts it)
//       [--rounds N]      the flood rounds, each on a server of its own (default 3):
//                         each row gives min / median / max
//       [--server PATH]   the course-serve to measure (default the build's)
//       [--flood-only]    the flood rows only
//
// Not a timed test: it fails only when the server does not start.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "bench/figures/measure.h"
#include "server/accounts.h"
#include "server/database.h"
#include "server/fixture_course.h"
#include "server/state.h"
#include "server/test_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using server::client::PlaySocket;

const std::filesystem::path bin = COURSE_BIN_DIR;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Server {
 public:
  Server(const std::filesystem::path& dir, const std::filesystem::path& program) {
    const std::filesystem::path state = dir / "state";
    {
      server::StateFolder folder(state);
      server::Database db(folder.database());
      server::Accounts accounts(db);
      for (const char* name : {"ann", "bob", "cy"})
        accounts.add(name, std::string(name) + "-secret-pass", false);
    }
    const auto stand_in = dir / "course-stand-in";
    server::testing::write_field_course(dir / "courses", stand_in, bin / "course");
    port_ = server::client::free_port();
    std::vector<std::string> words{
        program.string(), "serve",        "--courses", (dir / "courses").string(),
        "--state",        state.string(), "--listen",  "127.0.0.1:" + std::to_string(port_)};
    // The server refuses root unless told; the benchmark may run as root.
    if (geteuid() == 0) words.push_back("--allow-root");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("COURSE_COMMAND=")) settings.emplace_back(*e);
    settings.push_back("COURSE_COMMAND=" + stand_in.string());
    std::vector<char*> envp;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
      if (server::client::request(port_, "GET", "/healthz").status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("course serve did not start");
  }
  ~Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, WNOHANG);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  unsigned short port() const { return port_; }

 private:
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

// Clients that send wrong sign-ins as fast as they are answered, each try
// from an address of its own (so that only the hashing queue limits them).
class Flood {
 public:
  Flood(unsigned short port, int clients) {
    for (int i = 0; i < clients; ++i)
      threads_.emplace_back([this, port] {
        while (going_) {
          const unsigned n = next_++;
          server::client::Ask ask;
          ask.method = "POST";
          ask.target = "/signin";
          ask.body = "name=nobody" + std::to_string(n) + "&password=wrong-guess";
          ask.source = "127." + std::to_string(1 + (n / 62500) % 250) + "." +
                       std::to_string((n / 250) % 250) + "." + std::to_string(1 + n % 250);
          const int status = server::client::request(port, ask).status;
          ++(status == 429 ? turned_away_ : checked_);
        }
      });
  }
  ~Flood() {
    going_ = false;
    for (std::thread& thread : threads_) thread.join();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  long checked() const { return checked_; }
  long turned_away() const { return turned_away_; }

 private:
  std::atomic<bool> going_{true};
  std::atomic<unsigned> next_{0};
  std::atomic<long> checked_{0};
  std::atomic<long> turned_away_{0};
  std::vector<std::thread> threads_;
};

// Types keys into the learner's field course (a letter and a Backspace by
// turns), each once the last one's answer came, while `more(i)` says so;
// the times from each key to the frame that answers it.
std::vector<double> type_keys(PlaySocket& page, const std::function<bool(int)>& more) {
  std::vector<double> times;
  for (int i = 0; more(i); ++i) {
    const auto start = Clock::now();
    page.send_key(i % 2 == 0 ? "a" : "\b");
    if (!page.read_kind('F', std::chrono::seconds(30))) break;
    times.push_back(ms_since(start));
    while (page.read(std::chrono::milliseconds(50))) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return times;
}

struct Answers {
  double healthz_p99 = 0;
  double page_p99 = 0;
  double key_p99 = 0;
  long checked = 0;
  long turned_away = 0;
};

Answers answers_during_flood(const Server& server, const std::string& cookie, PlaySocket& course,
                             int clients) {
  Flood flood(server.port(), clients);
  std::this_thread::sleep_for(std::chrono::milliseconds(clients > 0 ? 500 : 0));
  std::vector<double> healthz;
  std::vector<double> page;
  for (int i = 0; i < 300; ++i) {
    auto start = Clock::now();
    server::client::request(server.port(), "GET", "/healthz");
    healthz.push_back(ms_since(start));
    start = Clock::now();
    server::client::request(server.port(), "GET", "/", cookie);
    page.push_back(ms_since(start));
  }
  const std::vector<double> keys = type_keys(course, [](int i) { return i < 40; });
  return {figures::percentile(healthz, 0.99), figures::percentile(page, 0.99),
          figures::percentile(keys, 0.99), flood.checked(), flood.turned_away()};
}

std::string p99_text(const std::vector<double>& times) {
  return figures::fixed(figures::percentile(times, 0.99), 2) + " ms";
}

struct Settings {
  int rounds = 3;
  std::filesystem::path server = bin / "course-serve";
  bool flood_only = false;
};

Settings settings_of(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc)
      settings.rounds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--server" && i + 1 < argc)
      settings.server = argv[++i];
    else if (arg == "--flood-only")
      settings.flood_only = true;
    // bench/run's folders are given too; the build's are compiled in.
  }
  return settings;
}

// The answers of one round: no flood, then each flood in turn, all on one
// server of the round's own.
std::vector<Answers> flood_round(const std::filesystem::path& program,
                                 const std::vector<int>& floods) {
  figures::Scratch scratch("server-attack");
  Server server(scratch.disk(), program);
  const std::string ann = server::client::sign_in(server.port(), "ann", "ann-secret-pass");
  if (ann.empty()) throw std::runtime_error("ann cannot sign in");
  PlaySocket page(server.port(), "fixture", ann);
  if (page.status() != 101 || !page.read_kind('F')) throw std::runtime_error("no course");
  while (page.read(std::chrono::milliseconds(300))) {
  }
  std::vector<Answers> answers;
  for (const int clients : floods)
    answers.push_back(answers_during_flood(server, ann, page, clients));
  return answers;
}

std::string ms_spread(const std::vector<double>& values) {
  return figures::spread(values, 2) + " ms";
}

std::string count_spread(const std::vector<long>& counts) {
  std::vector<long> sorted = counts;
  std::sort(sorted.begin(), sorted.end());
  return std::to_string(sorted.front()) + " / " + std::to_string(sorted[sorted.size() / 2]) +
         " / " + std::to_string(sorted.back());
}

// The flood rows: min / median / max over the rounds of each figure, of its
// baseline with no flood, and of each round's ratio of the two.
void flood_rows(const Settings& settings) {
  const std::vector<int> floods = {0, 20, 200};
  std::vector<std::vector<Answers>> rounds;
  for (int round = 0; round < settings.rounds; ++round)
    rounds.push_back(flood_round(settings.server, floods));
  const std::string of = " (min / median / max of " + std::to_string(settings.rounds) + ")";
  for (std::size_t level = 1; level < floods.size(); ++level) {
    const std::string n = std::to_string(floods[level]);
    std::vector<long> checked;
    std::vector<long> turned_away;
    for (const auto& round : rounds) {
      checked.push_back(round[level].checked);
      turned_away.push_back(round[level].turned_away);
    }
    struct Figure {
      std::string what;
      double Answers::*p99;
    };
    const std::vector<Figure> figures_of = {
        {"server, `/healthz` p99 while " + n + " clients flood sign-ins" + of,
         &Answers::healthz_p99},
        {"server, the learner's page p99 while " + n + " clients flood sign-ins (" +
             count_spread(checked) + " checked, " + count_spread(turned_away) +
             " turned away with 429)" + of,
         &Answers::page_p99},
        {"server, key to screen p99 while " + n + " clients flood sign-ins" + of,
         &Answers::key_p99},
    };
    for (const Figure& figure : figures_of) {
      std::vector<double> now;
      std::vector<double> calm;
      std::vector<double> ratios;
      for (const auto& round : rounds) {
        now.push_back(round[level].*figure.p99);
        calm.push_back(round[0].*figure.p99);
        ratios.push_back(now.back() / calm.back());
      }
      figures::row(figure.what, ms_spread(now), ms_spread(calm) + " (no flood)",
                   figures::spread(ratios, 2) + "x", "the usual time");
    }
    std::fflush(stdout);
  }
}

void locked_database_row(const Settings& settings) {
  figures::Scratch scratch("server-attack");
  Server server(scratch.disk(), settings.server);
  const std::string ann = server::client::sign_in(server.port(), "ann", "ann-secret-pass");
  if (ann.empty()) throw std::runtime_error("ann cannot sign in");
  PlaySocket page(server.port(), "fixture", ann);
  if (page.status() != 101 || !page.read_kind('F')) throw std::runtime_error("no course");
  while (page.read(std::chrono::milliseconds(300))) {
  }
  const std::vector<double> free_keys = type_keys(page, [](int i) { return i < 60; });
  // Another process takes the write lock for 20 s; meanwhile bob opens his
  // course for the first time and cy ends hers.
  sqlite3* holder = nullptr;
  sqlite3_open((scratch.disk() / "state" / "course.db").c_str(), &holder);
  const std::string cy = server::client::sign_in(server.port(), "cy", "cy-secret-pass");
  PlaySocket cys(server.port(), "fixture", cy);
  cys.read_kind('F');
  sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  const auto locked_at = Clock::now();
  std::thread bob_opens;
  const std::string bob = server::client::sign_in(server.port(), "bob", "bob-secret-pass");
  const std::vector<double> times = type_keys(page, [&](int i) {
    if (i == 5) {
      bob_opens = std::thread([&] { PlaySocket bobs(server.port(), "fixture", bob); });
      cys.send_key("a");
    }
    if (i == 8) cys.send_key("\r");
    return ms_since(locked_at) < 20000;
  });
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  if (bob_opens.joinable()) bob_opens.join();
  figures::row(
      "server, key to screen p99 while another process holds the database's write "
      "lock for 20 s (" +
          std::to_string(times.size()) + " keys)",
      p99_text(times), p99_text(free_keys) + " (the database free)",
      figures::fixed(figures::percentile(times, 0.99) / figures::percentile(free_keys, 0.99), 2) +
          "x",
      "the usual time");
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  try {
    const Settings settings = settings_of(argc, argv);
    flood_rows(settings);
    if (!settings.flood_only) locked_database_row(settings);
  } catch (const std::exception& problem) {
    std::cerr << "server-attack-figures: " << problem.what() << '\n';
    return 1;
  }
  return 0;
}
