// server-load: N learners at once, each over its own WebSocket, typing a key
// script into the field course while the server runs one course a learner.
// For each N it reports the time from a key sent to the screen change that
// answers it (p50, p99), the memory each active learner costs besides the
// lesson program (proportional set sizes of the server and the learners'
// stream displays), and the CPU the whole server uses while every learner
// sits at a wait. Baselines from the same run: one learner alone for the
// latency, the lesson programs' own memory, the CPU while the learners type.
//
//   server-load [--learners 10,100,500] [--course field|demo] [--keys N] [--pause MS]
//               [--rows]
//
// With --rows the figures come as rows of bench/run's table, with the peak
// memory of the server and of the largest stream display at the largest N.
//
// Not a timed test: it fails only when the server does not start or a key
// gets no answer.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio 1.74, which needs std::exchange
// clang-format off
#include <boost/asio.hpp>
// clang-format on
#include <algorithm>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "bench/figures/measure.h"
#include "bench/server/browser.h"
#include "platform/keys.h"
#include "server/accounts.h"
#include "server/database.h"
#include "server/fixture_course.h"
#include "server/state.h"
#include "server/test_client.h"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The programs of this build; --baseline-bin names another build's.
const std::filesystem::path this_bin = COURSE_BIN_DIR;

std::filesystem::path demo_course(const std::filesystem::path& bin) {
  return bin.parent_path() / "courses" / "demo";
}

// --- Processes ----------------------------------------------------------------

struct ProcessInfo {
  pid_t parent = 0;
  std::string name;
  long cpu_ticks = 0;  // user + system
};

// The whole text of a file under /proc/PID, or "" once that process has gone:
// a read of a process that exits between the open and the read fails with
// "No such process", which the stream would throw.
std::string proc_text(const std::filesystem::path& path) {
  try {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return "";
  }
}

std::map<pid_t, ProcessInfo> processes() {
  std::map<pid_t, ProcessInfo> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::string text = proc_text(entry.path() / "stat");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ProcessInfo info;
    info.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 13) continue;
    info.parent = std::stoi(fields[1]);
    info.cpu_ticks = std::stol(fields[11]) + std::stol(fields[12]);
    found[std::stoi(name)] = info;
  }
  return found;
}

// `root` and every process below it.
std::vector<pid_t> family(pid_t root, const std::map<pid_t, ProcessInfo>& all) {
  std::vector<pid_t> members{root};
  for (std::size_t i = 0; i < members.size(); ++i)
    for (const auto& [pid, info] : all)
      if (info.parent == members[i]) members.push_back(pid);
  return members;
}

// Proportional set size in KiB: shared pages counted in parts.
long pss_kib(pid_t pid) {
  std::istringstream in(proc_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("Pss:")) return std::stol(line.substr(4));
  return 0;
}

long family_cpu_ticks(pid_t root) {
  const auto all = processes();
  long ticks = 0;
  for (const pid_t pid : family(root, all)) ticks += all.at(pid).cpu_ticks;
  return ticks;
}

class Server {
 public:
  Server(const std::filesystem::path& dir, std::size_t learners,
         const std::filesystem::path& course_command, const std::filesystem::path& bin)
      : dir_(dir) {
    port_ = server::client::free_port();
    std::vector<std::string> words{(bin / "course-serve").string(),
                                   "serve",
                                   "--courses",
                                   (dir / "courses").string(),
                                   "--state",
                                   (dir / "state").string(),
                                   "--listen",
                                   "127.0.0.1:" + std::to_string(port_),
                                   "--max-players",
                                   std::to_string(learners + 10)};
    // The server refuses root unless told; the benchmark may run as root.
    if (geteuid() == 0) words.push_back("--allow-root");
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("COURSE_COMMAND=")) settings.emplace_back(*e);
    settings.push_back("COURSE_COMMAND=" + course_command.string());
    std::vector<char*> envp;
    for (auto& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string err = (dir / "serve.err").string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  unsigned short port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path dir_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

// --- The learners -------------------------------------------------------------

// What every learner types, in which course.
struct Script {
  std::string course;             // the course folder's name
  std::vector<std::string> keys;  // each one key as the page sends it
  // The field course answers every key with a frame; in the demo course a
  // key may only move the cursor, or (during a delay) answer later: a key
  // with no answer within a while is counted and the script goes on.
  bool strict = true;
  // The pause between a screen's answer and the next key: from half to one
  // and a half times this (300 ms: a quick typist's 200 keys a minute).
  int pause_ms = 300;
};

// The field course: a letter and a Backspace by turns, each a change of the field.
Script field_script(int keys) {
  Script script{"fixture", {}, true, 300};
  for (int i = 0; i < keys; ++i) script.keys.emplace_back(i % 2 == 0 ? "a" : "\b");
  return script;
}

// The demo course: the first `keys` keys of its key script.
Script demo_script(const std::filesystem::path& demo, int keys) {
  std::ifstream in(demo / "demo.keys");
  if (!in)
    throw std::runtime_error("no " + (demo / "demo.keys").string() + ": build the demo course");
  std::string notation;
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("#")) notation += line;
  Script script{"demo", {}, false, 300};
  for (const platform::KeyFeed& feed : platform::parse_keys(notation))
    for (const platform::Key& key : feed)
      if (static_cast<int>(script.keys.size()) < keys) script.keys.push_back(key);
  return script;
}

// One learner's page: waits until its course's first screen is quiet, then
// types `keys` keys (a letter and a Backspace by turns, each a change of the
// field), each when the screen answered the last, with a pause a person
// would leave.
class Learner : public std::enable_shared_from_this<Learner> {
 public:
  Learner(asio::io_context& io, std::string cookie, const Script& script, unsigned seed)
      : ws_(io),
        quiet_(io),
        pause_(io),
        cookie_(std::move(cookie)),
        script_(script),
        keys_(static_cast<int>(script.keys.size())),
        random_(seed) {}

  // `ready` is called once the first screen is quiet, `typed` once the keys
  // are typed (or the learner failed).
  void start(unsigned short port, std::function<void()> ready, std::function<void()> typed) {
    on_ready_ = std::move(ready);
    typed_ = std::move(typed);
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(60));
    beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
        [self, port](const beast::error_code& error) {
          if (error) return self->fail("connect: " + error.message());
          beast::get_lowest_layer(self->ws_).expires_never();
          beast::error_code ignored;
          beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), ignored);
          const std::string cookie = self->cookie_;
          self->ws_.set_option(
              websocket::stream_base::decorator([cookie](websocket::request_type& request) {
                request.set(beast::http::field::cookie, cookie);
              }));
          self->ws_.async_handshake("127.0.0.1:" + std::to_string(port),
                                    "/play?course=" + self->script_.course,
                                    [self](const beast::error_code& e) {
                                      if (e) return self->fail("handshake: " + e.message());
                                      self->ws_.binary(true);
                                      self->read();
                                    });
        });
  }

  // Starts typing after a pause of a person's.
  void begin() {
    if (done_) return;
    typing_ = true;
    std::uniform_int_distribution<int> think(0, script_.pause_ms * 3 / 2);
    pause_.expires_after(std::chrono::milliseconds(think(random_)));
    auto self = shared_from_this();
    pause_.async_wait([self](const beast::error_code& error) {
      if (!error) self->type();
    });
  }

  const std::vector<double>& latencies() const { return latencies_; }
  // When each answered key was sent, beside its latency.
  const std::vector<Clock::time_point>& sent_times() const { return sent_times_; }
  int unanswered() const { return unanswered_; }
  const std::string& problem() const { return problem_; }
  void close() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  void read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](const beast::error_code& error, std::size_t) {
      if (error) {
        if (self->sent_ < self->keys_) self->fail("the socket closed: " + error.message());
        return;
      }
      const char kind = static_cast<char>(*static_cast<const char*>(self->buffer_.data().data()));
      self->buffer_.consume(self->buffer_.size());
      self->message(kind);
      self->read();
    });
  }

  void message(char kind) {
    if (!typing_) {
      // The first screen: typing starts once it has been quiet for a while.
      quiet_.expires_after(std::chrono::milliseconds(500));
      auto self = shared_from_this();
      quiet_.async_wait([self](const beast::error_code& error) {
        if (error || self->ready_) return;
        self->ready_ = true;
        if (self->on_ready_) self->on_ready_();
      });
      return;
    }
    const bool answer = kind == 'F' || (!script_.strict && kind == 'C');
    if (!answer || !waiting_) return;
    waiting_ = false;
    latencies_.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - sent_at_).count());
    sent_times_.push_back(sent_at_);
    next();
  }

  void next() {
    if (sent_ == keys_) return finished();
    std::uniform_int_distribution<int> think(script_.pause_ms / 2, script_.pause_ms * 3 / 2);
    pause_.expires_after(std::chrono::milliseconds(think(random_)));
    auto self = shared_from_this();
    pause_.async_wait([self](const beast::error_code& error) {
      if (!error) self->type();
    });
  }

  void type() {
    key_ = script_.keys[static_cast<std::size_t>(sent_)];
    ++sent_;
    waiting_ = true;
    sent_at_ = Clock::now();
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(key_), [self](const beast::error_code& error, std::size_t) {
      if (error) self->fail("a key was not sent: " + error.message());
    });
    // In the field course a key the screen never answers is a failure, not
    // a long wait; in the demo course it is counted.
    pause_.expires_after(script_.strict ? std::chrono::seconds(10) : std::chrono::seconds(2));
    pause_.async_wait([self, sent = sent_](const beast::error_code& error) {
      if (error || !self->waiting_ || self->sent_ != sent) return;
      if (self->script_.strict) return self->fail("a key got no answer");
      self->waiting_ = false;
      ++self->unanswered_;
      self->next();
    });
  }

  void fail(const std::string& problem) {
    if (problem_.empty()) problem_ = problem;
    if (!ready_) {
      ready_ = true;
      if (on_ready_) on_ready_();
    }
    finished();
  }

  void finished() {
    if (done_) return;
    done_ = true;
    if (typed_) typed_();
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer quiet_;
  asio::steady_timer pause_;
  beast::flat_buffer buffer_;
  std::string cookie_;
  std::string key_;
  const Script& script_;
  int keys_ = 0;
  int unanswered_ = 0;
  int sent_ = 0;
  bool ready_ = false;
  bool typing_ = false;
  bool waiting_ = false;
  bool done_ = false;
  Clock::time_point sent_at_;
  std::vector<double> latencies_;
  std::vector<Clock::time_point> sent_times_;
  std::mt19937 random_;
  std::function<void()> on_ready_;
  std::function<void()> typed_;
  std::string problem_;
};

// Accounts for `count` learners and a sign-in cookie for each, made in the
// state folder before the server starts (the password hashing on several
// threads: it is not what is measured).
std::vector<std::string> make_learners(const std::filesystem::path& state, std::size_t count) {
  const server::StateFolder folder(state);
  { server::Database first(folder.database()); }
  std::vector<std::string> cookies(count);
  std::vector<std::thread> workers;
  const std::size_t threads = 4;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      server::Database db(folder.database());
      server::Accounts accounts(db);
      for (std::size_t i = t; i < count; i += threads) {
        const std::string name = "learner" + std::to_string(i);
        accounts.add(name, "load-test-password", false);
        std::int64_t id = 0;
        for (const server::Learner& learner : accounts.list())
          if (learner.name == name) id = learner.id;
        cookies[i] = "course_signin=" + accounts.new_token(id, std::time(nullptr), 3600);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return cookies;
}

struct Figures {
  std::size_t learners = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;                      // the slowest key's answer
  double host_kib_per_learner = 0;     // server and stream display, per learner
  double program_kib_per_learner = 0;  // the lesson program, per learner
  double idle_cpu_ms_per_s = 0;        // the whole server while everyone waits
  double typing_cpu_ms_per_s = 0;      // the same while they type
  double typing_cpu_ms = 0;            // all of it while they type
  long server_peak_kib = 0;            // the server's own VmHWM
  long stream_peak_kib = 0;            // the largest stream display's VmHWM
  std::size_t failures = 0;
  std::size_t keys = 0;
  std::size_t unanswered = 0;  // demo course: keys that changed nothing on the screen
  std::string problem;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// One more learner in chromium, typing into the field course while the
// others type: its keys, the pause after each answer, what it measured.
struct BrowserPlan {
  int keys = 200;
  int pause_ms = 30;
  bench::PageLatency latency;
  std::string problem;
};

// Sign-ins while the learners type: `sign_ins` at once over connections of
// their own (each from an address of its own, again after the server's
// Retry-After when it is busy), or none for `seconds` as the reference. The
// learners' keys sent in that while are the ones that count.
struct BurstPlan {
  std::size_t sign_ins = 0;
  double seconds = 0;             // with no sign-ins: how long the learners type
  double took = 0;                // seconds from the first sign-in sent to the last signed in
  std::size_t busy = 0;           // answers "busy, try again" on the way
  std::vector<double> latencies;  // the keys sent while it lasted
  std::string problem;
};

void sign_in_burst(unsigned short port, std::size_t learners, BurstPlan& plan) {
  std::atomic<std::size_t> busy{0};
  std::atomic<std::size_t> failed{0};
  std::vector<std::thread> signers;
  for (std::size_t i = 0; i < plan.sign_ins; ++i)
    signers.emplace_back([&, i] {
      server::client::Ask ask;
      ask.method = "POST";
      ask.target = "/signin";
      ask.body = "name=learner" + std::to_string(i % learners) + "&password=load-test-password";
      ask.source = "127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
      for (int attempt = 0; attempt < 600; ++attempt) {
        const server::client::Reply reply = server::client::request(port, ask);
        if (!reply.set_cookie.empty()) return;
        if (reply.status != 429 && reply.status != 503) break;
        ++busy;
        std::this_thread::sleep_for(
            std::chrono::seconds(std::clamp(std::atoi(reply.retry_after.c_str()), 1, 5)));
      }
      ++failed;
    });
  for (std::thread& signer : signers) signer.join();
  plan.busy = busy;
  if (failed > 0) plan.problem = std::to_string(failed.load()) + " sign-ins failed";
}

Figures measure(std::size_t count, const Script& script, const std::filesystem::path& bin,
                BrowserPlan* browser = nullptr, BurstPlan* burst = nullptr) {
  char pattern[] = "/tmp/server-load-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("cannot make a scratch folder");
  const std::filesystem::path dir = made;
  Figures figures;
  figures.learners = count;
  {
    const bool demo = script.course == "demo";
    if (demo) {
      std::filesystem::create_directories(dir / "courses");
      std::filesystem::create_directory_symlink(demo_course(bin), dir / "courses" / "demo");
    } else {
      server::testing::write_field_course(dir / "courses", dir / "course-stand-in", bin / "course");
    }
    const std::vector<std::string> cookies =
        make_learners(dir / "state", count + (browser ? 1 : 0));
    Server server(dir, count + (browser ? 1 : 0), demo ? bin / "course" : dir / "course-stand-in",
                  bin);
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    const long base_pss = pss_kib(server.pid());

    asio::io_context io;
    std::vector<std::shared_ptr<Learner>> learners;
    std::size_t typed = 0;
    for (std::size_t i = 0; i < count; ++i)
      learners.push_back(
          std::make_shared<Learner>(io, cookies[i], script, static_cast<unsigned>(i)));
    // Everyone types at once: from the moment every course shows its screen.
    std::atomic<bool> others_typing{count == 0};  // for the page in the browser
    Clock::time_point typing_from{};
    long typing_ticks = 0;
    std::size_t ready = 0;
    for (auto& learner : learners)
      learner->start(
          server.port(),
          [&] {
            if (++ready < count) return;
            typing_from = Clock::now();
            typing_ticks = family_cpu_ticks(server.pid());
            for (auto& each : learners) each->begin();
            others_typing = true;
          },
          [&] {
            if (++typed == count && !browser && !burst) io.stop();
          });
    // The page in the browser: opened while the others start, typing once
    // they all type, and the others' typing ends with its own.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep;
    std::thread page;
    Clock::time_point burst_from{};
    Clock::time_point burst_to{};
    if (burst) {
      keep.emplace(asio::make_work_guard(io));
      page = std::thread([&, burst] {
        while (!others_typing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A few seconds of typing first, so that every learner is under way.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        burst_from = Clock::now();
        if (burst->sign_ins > 0)
          sign_in_burst(server.port(), count, *burst);
        else
          std::this_thread::sleep_for(std::chrono::duration<double>(burst->seconds));
        burst_to = Clock::now();
        burst->took = std::chrono::duration<double>(burst_to - burst_from).count();
        asio::post(io, [&] {
          keep.reset();
          io.stop();
        });
      });
    }
    if (browser && !burst) {
      keep.emplace(asio::make_work_guard(io));
      page = std::thread([&, browser] {
        {
          bench::Browser chromium(dir);
          if (!chromium.started())
            browser->problem = "chromium or chromedriver did not start";
          else if (!chromium.open(server.port(), cookies.back(), script.course))
            browser->problem = "the page showed no screen";
          while (browser->problem.empty() && !others_typing)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (browser->problem.empty())
            browser->latency = chromium.type(browser->keys, browser->pause_ms);
        }
        asio::post(io, [&] {
          keep.reset();
          io.stop();
        });
      });
    }
    io.run();
    if (page.joinable()) page.join();
    const double typing_seconds = std::chrono::duration<double>(Clock::now() - typing_from).count();
    figures.typing_cpu_ms = 1000.0 *
                            static_cast<double>(family_cpu_ticks(server.pid()) - typing_ticks) /
                            static_cast<double>(ticks_per_second);
    figures.typing_cpu_ms_per_s = typing_seconds > 0 ? figures.typing_cpu_ms / typing_seconds : 0;

    std::vector<double> all;
    for (auto& learner : learners) {
      all.insert(all.end(), learner->latencies().begin(), learner->latencies().end());
      figures.keys += learner->latencies().size() + static_cast<std::size_t>(learner->unanswered());
      if (burst)
        for (std::size_t k = 0; k < learner->latencies().size(); ++k)
          if (learner->sent_times()[k] >= burst_from && learner->sent_times()[k] < burst_to)
            burst->latencies.push_back(learner->latencies()[k]);
      figures.unanswered += static_cast<std::size_t>(learner->unanswered());
      if (!learner->problem().empty()) {
        ++figures.failures;
        figures.problem = learner->problem();
      }
    }
    figures.p50 = percentile(all, 0.50);
    figures.p99 = percentile(all, 0.99);
    figures.max = all.empty() ? 0 : *std::max_element(all.begin(), all.end());

    // Every learner sits at a wait, connected: memory and idle CPU.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto everything = processes();
    long host = pss_kib(server.pid()) - base_pss;
    long programs = 0;
    for (const auto& [pid, info] : everything) {
      if (info.parent != server.pid()) continue;
      host += pss_kib(pid);  // the learner's stream display
      figures.stream_peak_kib = std::max(figures.stream_peak_kib, figures::look_at(pid).peak_kb);
      for (const auto& [child, child_info] : everything)
        if (child_info.parent == pid) programs += pss_kib(child);
    }
    figures.server_peak_kib = figures::look_at(server.pid()).peak_kb;
    figures.host_kib_per_learner = static_cast<double>(host) / static_cast<double>(count);
    figures.program_kib_per_learner = static_cast<double>(programs) / static_cast<double>(count);
    const long idle_from = family_cpu_ticks(server.pid());
    const int idle_seconds = 3;
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    figures.idle_cpu_ms_per_s = 1000.0 *
                                static_cast<double>(family_cpu_ticks(server.pid()) - idle_from) /
                                static_cast<double>(ticks_per_second) / idle_seconds;
    for (auto& learner : learners) learner->close();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return figures;
}

std::string two(double a, double b, const char* unit) {
  return figures::fixed(a, 2) + " / " + figures::fixed(b, 2) + unit;
}

// The figures of `count` learners as rows of bench/run's table; the peaks
// only for the largest count.
void print_rows(const Figures& f, const Figures& alone, const std::string& course, bool largest) {
  const std::string n = std::to_string(f.learners);
  figures::row(
      "server, key to screen, " + n + " learners in the " + course + " course (median / p99 / max)",
      two(f.p50, f.p99, " / ") + figures::fixed(f.max, 2) + " ms",
      two(alone.p50, alone.p99, " / ") + figures::fixed(alone.max, 2) + " ms (one learner alone)",
      figures::fixed(alone.p99 > 0 ? f.p99 / alone.p99 : 0, 2) + "x",
      "p99 under 50 ms (500 learners)");
  figures::row("server, memory an active learner besides the lesson program, " + n + " learners",
               figures::mb(std::lround(f.host_kib_per_learner)),
               figures::mb(std::lround(f.program_kib_per_learner)) + " (the lesson program)", "",
               "under 4 MB");
  figures::row("server, CPU while " + n + " learners wait at a key",
               figures::fixed(f.idle_cpu_ms_per_s, 1) + " ms a second",
               figures::fixed(f.typing_cpu_ms_per_s, 1) + " ms a second (the same learners typing)",
               "", "none for an idle learner");
  if (!largest) return;
  figures::row("peak memory: course-serve (" + n + " learners)", figures::mb(f.server_peak_kib), "",
               "", "");
  figures::row("peak memory: course-stream (the largest of " + n + ")",
               figures::mb(f.stream_peak_kib), "", "", "");
}

std::vector<std::size_t> counts(const std::string& text) {
  std::vector<std::size_t> found;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    std::size_t value = 0;
    const auto [end, problem] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (problem != std::errc() || end != item.data() + item.size() || value == 0)
      throw std::runtime_error("--learners takes numbers like 10,100,500");
    found.push_back(value);
  }
  return found;
}

// The whole server's CPU (the server, the stream displays and the programs)
// a typed key, this build's programs and another build's by turns.
int cpu_against_baseline(const Script& script, const std::vector<std::size_t>& all_counts,
                         int rounds, const std::filesystem::path& baseline) {
  bool failed = false;
  for (const std::size_t count : all_counts) {
    std::vector<double> now, before, ratios;
    for (int round = 0; round < rounds; ++round) {
      const Figures a = measure(count, script, this_bin);
      const Figures b = measure(count, script, baseline);
      if (a.failures > 0 || b.failures > 0 || a.keys == 0 || b.keys == 0) {
        std::fprintf(stderr, "server-load: a learner failed: %s\n",
                     (a.failures > 0 ? a.problem : b.problem).c_str());
        failed = true;
        break;
      }
      now.push_back(a.typing_cpu_ms / static_cast<double>(a.keys));
      before.push_back(b.typing_cpu_ms / static_cast<double>(b.keys));
      ratios.push_back(now.back() / before.back());
      std::fprintf(stderr, "%zu learners, round %d: %.3f ms a key, baseline %.3f ms a key\n", count,
                   round + 1, now.back(), before.back());
    }
    if (failed) break;
    const auto spread = [](std::vector<double> values, int digits, const char* unit) {
      std::sort(values.begin(), values.end());
      return figures::fixed(values.front(), digits) + " / " +
             figures::fixed(figures::median(values), digits) + " / " +
             figures::fixed(values.back(), digits) + unit;
    };
    figures::row("server CPU a typed key, " + std::to_string(count) + " learners typing " +
                     std::to_string(script.keys.size()) + " keys of the " + script.course +
                     " course (min / median / max of " + std::to_string(rounds) + " rounds)",
                 spread(now, 3, " ms"), spread(before, 3, " ms (the baseline build's programs)"),
                 spread(ratios, 2, "x"), "half the baseline's");
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}

// The page in chromium: key to canvas, alone and with `others` learners
// typing over WebSockets at once, --rounds times each.
// `paces_text` lists the page's pauses after an answer (each key from half
// to one and a half times the pause after the last answer).
int browser_latency(const std::string& others_text, int rounds, int keys,
                    const std::string& paces_text) {
  std::vector<std::size_t> all_others;
  std::istringstream in(others_text);
  for (std::string item; std::getline(in, item, ',');) all_others.push_back(std::stoul(item));
  std::vector<int> paces;
  std::istringstream paces_in(paces_text);
  for (std::string item; std::getline(paces_in, item, ',');)
    paces.push_back(std::max(1, std::stoi(item)));
  const auto spread = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return figures::fixed(values.front(), 2) + " / " + figures::fixed(figures::median(values), 2) +
           " / " + figures::fixed(values.back(), 2);
  };
  bool failed = false;
  for (const int pace : paces) {
    for (const std::size_t others : all_others) {
      std::vector<double> painted_p50, painted_p99, drawn_p50, drawn_p99, others_p99;
      int unanswered = 0;
      for (int round = 0; round < rounds && !failed; ++round) {
        BrowserPlan plan;
        plan.keys = keys;
        plan.pause_ms = pace;
        // The others type until the page is done.
        const Figures f = measure(others, field_script(100000), this_bin, &plan);
        if (!plan.problem.empty() || plan.latency.painted.empty()) {
          std::fprintf(stderr, "server-load: the browser: %s\n",
                       plan.problem.empty() ? "no key answered" : plan.problem.c_str());
          failed = true;
          break;
        }
        painted_p50.push_back(figures::percentile(plan.latency.painted, 0.5));
        painted_p99.push_back(figures::percentile(plan.latency.painted, 0.99));
        drawn_p50.push_back(figures::percentile(plan.latency.drawn, 0.5));
        drawn_p99.push_back(figures::percentile(plan.latency.drawn, 0.99));
        if (others > 0) others_p99.push_back(f.p99);
        unanswered += plan.latency.unanswered;
        std::fprintf(stderr,
                     "browser, %zu others, round %d: painted %.2f / %.2f ms, drawn %.2f / %.2f ms "
                     "(median / p99), %d unanswered; the others' p99 %.2f ms\n",
                     others, round + 1, painted_p50.back(), painted_p99.back(), drawn_p50.back(),
                     drawn_p99.back(), plan.latency.unanswered, others > 0 ? f.p99 : 0.0);
      }
      if (failed) break;
      const std::string who = others == 0 ? "one learner alone"
                                          : "one learner while " + std::to_string(others) +
                                                " others type (server-load)";
      const std::string how = " (p99, min / median / max of " + std::to_string(rounds) +
                              " rounds of " + std::to_string(keys) + " keys, each " +
                              std::to_string(pace / 2) + "-" + std::to_string(pace * 3 / 2) +
                              " ms after the last answer)";
      const std::string reference =
          others == 0 ? std::string("16.7 ms (one frame)")
                      : spread(others_p99) + " ms (the others' key to screen p99, no browser)";
      const std::string goal = others == 0 ? "p99 under 16.7 ms" : "p99 under 50 ms";
      figures::row("chromium, key in the page to the canvas's next paint, " + who + how,
                   spread(painted_p99) + " ms (median " + spread(painted_p50) + " ms)", reference,
                   "", goal);
      figures::row("chromium, key in the page to the canvas drawn, " + who + how,
                   spread(drawn_p99) + " ms (median " + spread(drawn_p50) + " ms)", "", "",
                   unanswered > 0 ? std::to_string(unanswered) + " keys unanswered" : "");
    }
    if (failed) break;
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}

// The learners' key to screen p99 while `sign_ins` others sign in, against
// the same learners typing as long without them, by turns, --rounds times.
// With `baseline` (another build's bin folder) the burst also against that
// build's server, in the same rounds.
int burst_latency(std::size_t count, std::size_t sign_ins, int rounds, int pause_ms,
                  const std::filesystem::path& baseline) {
  Script script = field_script(1000000);
  script.pause_ms = pause_ms;
  const auto spread = [](std::vector<double> values, int digits, const char* unit) {
    std::sort(values.begin(), values.end());
    return figures::fixed(values.front(), digits) + " / " +
           figures::fixed(figures::median(values), digits) + " / " +
           figures::fixed(values.back(), digits) + unit;
  };
  std::vector<double> during, without, ratios, took, keys, before, before_ratios;
  std::size_t busy = 0;
  for (int round = 0; round < rounds; ++round) {
    BurstPlan signing;
    signing.sign_ins = sign_ins;
    const Figures a = measure(count, script, this_bin, nullptr, &signing);
    BurstPlan quiet;
    quiet.seconds = signing.took;
    const Figures b = measure(count, script, this_bin, nullptr, &quiet);
    const std::string problem = !signing.problem.empty() ? signing.problem
                                : a.failures > 0         ? a.problem
                                : b.failures > 0         ? b.problem
                                                         : std::string();
    if (!problem.empty() || signing.latencies.empty() || quiet.latencies.empty()) {
      std::fprintf(stderr, "server-load: %s\n",
                   problem.empty() ? "no key answered" : problem.c_str());
      return 1;
    }
    during.push_back(figures::percentile(signing.latencies, 0.99));
    without.push_back(figures::percentile(quiet.latencies, 0.99));
    ratios.push_back(during.back() / without.back());
    took.push_back(signing.took);
    keys.push_back(static_cast<double>(signing.latencies.size()));
    busy += signing.busy;
    if (!baseline.empty()) {
      BurstPlan old;
      old.sign_ins = sign_ins;
      const Figures c = measure(count, script, baseline, nullptr, &old);
      if (!old.problem.empty() || c.failures > 0 || old.latencies.empty()) {
        std::fprintf(stderr, "server-load: the baseline build: %s\n",
                     !old.problem.empty() ? old.problem.c_str() : c.problem.c_str());
        return 1;
      }
      before.push_back(figures::percentile(old.latencies, 0.99));
      before_ratios.push_back(before.back() / without.back());
      std::fprintf(stderr, "round %d: the baseline build's key p99 %.2f ms while %zu sign in\n",
                   round + 1, before.back(), sign_ins);
    }
    std::fprintf(stderr,
                 "round %d: key p99 %.2f ms while %zu sign in (%.1f s, %zu keys, %zu busy "
                 "answers), %.2f ms without (%zu keys)\n",
                 round + 1, during.back(), sign_ins, signing.took, signing.latencies.size(),
                 signing.busy, without.back(), quiet.latencies.size());
  }
  const std::string n = std::to_string(count);
  figures::row("server, key to screen p99 of " + n + " learners typing while " +
                   std::to_string(sign_ins) + " others sign in (min / median / max of " +
                   std::to_string(rounds) + " rounds; the sign-ins took " + spread(took, 1, " s") +
                   ", " + std::to_string(busy) + " busy answers retried)",
               spread(during, 2, " ms"),
               spread(without, 2, " ms (the same learners as long without sign-ins)"),
               spread(ratios, 2, "x"), "the p99 kept (about 1x)");
  if (!before.empty())
    figures::row("the same with the baseline build's server (" + baseline.string() + ")",
                 spread(before, 2, " ms"),
                 spread(without, 2, " ms (this build, as long without sign-ins)"),
                 spread(before_ratios, 2, "x"), "");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string learners = "10,100,500";
  std::string course = "field";
  int keys = -1;
  int pause = 300;
  bool rows = false;
  std::string baseline_bin;
  int rounds = 3;
  bool browser = false;
  std::string page_paces = "30,300";
  bool learners_given = false;
  std::size_t sign_ins = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--learners" && i + 1 < argc) {
      learners = argv[++i];
      learners_given = true;
    } else if (arg == "--keys" && i + 1 < argc) {
      keys = std::atoi(argv[++i]);
    } else if (arg == "--baseline-bin" && i + 1 < argc) {
      baseline_bin = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--sign-ins" && i + 1 < argc) {
      sign_ins = static_cast<std::size_t>(std::max(1, std::atoi(argv[++i])));
    } else if (arg == "--browser") {
      browser = true;
    } else if (arg == "--page-pause" && i + 1 < argc) {
      page_paces = argv[++i];
    } else if (arg == "--rows") {
      rows = true;
    } else if (arg == "--pause" && i + 1 < argc) {
      pause = std::atoi(argv[++i]);
    } else if (arg == "--course" && i + 1 < argc &&
               (std::string_view(argv[i + 1]) == "field" ||
                std::string_view(argv[i + 1]) == "demo")) {
      course = argv[++i];
    } else {
      std::cerr << "usage: server-load [--learners 10,100,500] [--course field|demo] [--keys N]\n"
                   "                   [--pause MS] [--rows] [--baseline-bin DIR | --browser] "
                   "[--rounds N]\n"
                   "                   [--sign-ins N] [--page-pause MS,...]\n"
                   "  field: a letter and a Backspace by turns into a field (default 20 keys)\n"
                   "  demo:  the first N keys of the demo course's key script (default 300)\n"
                   "  --rows: the figures as rows of bench/run's table\n"
                   "  --browser: one more learner in headless chromium, its key in the page to\n"
                   "      the canvas's next paint, with --learners others typing (default 0,500;\n"
                   "      0: alone), --rounds times (default 3), --keys keys (default 200),\n"
                   "      each pause of --page-pause MS,... after an answer (default 30,300)\n"
                   "  --baseline-bin DIR: the server's CPU a typed key against another build's\n"
                   "      programs (DIR holds its course-serve and course), the two by turns,\n"
                   "      --rounds times (default 3), as rows of bench/run's table\n"
                   "  --sign-ins N: the key to screen p99 of --learners learners (default 100)\n"
                   "      typing into the field course while N others sign in at once, against\n"
                   "      the same learners as long without them, --rounds times (default 3);\n"
                   "      with --baseline-bin DIR also the burst against DIR's server\n";
      return 2;
    }
  }
  // A socket a learner, and the server's pipes.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  signal(SIGPIPE, SIG_IGN);
  try {
    Script script = course == "demo" ? demo_script(demo_course(this_bin), keys < 0 ? 300 : keys)
                                     : field_script(keys < 0 ? 20 : keys);
    script.pause_ms = std::max(pause, 1);
    // With --rows only the rows go to standard output; the rest is progress.
    FILE* const talk = rows ? stderr : stdout;
    std::fprintf(talk, "course %s, %zu keys a learner, %d ms between a screen and the next key\n",
                 script.course.c_str(), script.keys.size(), script.pause_ms);
    if (sign_ins > 0)
      return burst_latency(
          learners_given ? counts(learners).front() : 100, sign_ins, rounds, script.pause_ms,
          baseline_bin.empty() ? std::filesystem::path() : std::filesystem::absolute(baseline_bin));
    if (browser)
      return browser_latency(learners_given ? learners : "0,500", rounds, keys < 0 ? 200 : keys,
                             page_paces);
    if (!baseline_bin.empty())
      return cpu_against_baseline(script, counts(learners), rounds,
                                  std::filesystem::absolute(baseline_bin));
    const Figures alone = measure(1, script, this_bin);
    std::fprintf(talk, "baseline, one learner alone: key to screen p50 %.2f ms, p99 %.2f ms\n",
                 alone.p50, alone.p99);
    std::fprintf(talk, "%8s %9s %9s %9s %10s %12s %12s %13s %13s %11s\n", "learners", "p50 ms",
                 "p99 ms", "max ms", "p99/alone", "KiB/learner", "program KiB", "idle CPU",
                 "typing CPU", "unanswered");
    bool failed = alone.failures > 0;
    const std::vector<std::size_t> all_counts = counts(learners);
    for (const std::size_t count : all_counts) {
      const Figures f = measure(count, script, this_bin);
      std::fprintf(
          talk, "%8zu %9.2f %9.2f %9.2f %10.2f %12.0f %12.0f %8.1f ms/s %8.1f ms/s %5zu of %zu\n",
          f.learners, f.p50, f.p99, f.max, alone.p99 > 0 ? f.p99 / alone.p99 : 0,
          f.host_kib_per_learner, f.program_kib_per_learner, f.idle_cpu_ms_per_s,
          f.typing_cpu_ms_per_s, f.unanswered, f.keys);
      if (f.failures > 0) {
        std::fprintf(talk, "  %zu learners failed: %s\n", f.failures, f.problem.c_str());
        if (rows)
          figures::row("server, " + std::to_string(count) + " learners", "failed: " + f.problem, "",
                       "", "");
        failed = true;
      } else if (rows) {
        print_rows(f, alone, script.course, count == all_counts.back());
      }
    }
    std::fflush(stdout);
    return failed ? 1 : 0;
  } catch (const std::exception& problem) {
    std::cerr << "server-load: " << problem.what() << '\n';
    return 1;
  }
}
