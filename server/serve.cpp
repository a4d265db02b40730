// course serve --courses DIR --state DIR [--listen ADDR:PORT] [--secure-cookies]
//
// One thread runs the learners' courses and their WebSockets with Asio, and
// never calls the database or reads a request: a few threads of their own
// accept the connections, read the requests and answer those that need no
// shared state (the health check, the scripts, refusals, a full hashing
// queue), and hand over only a course's WebSocket once it is opened.
// Requests that read the database run on a small pool of worker threads,
// sign-ins (a password hash each) on a pool of their own with a bounded
// queue (fewer threads than cores, at the lowest priority), the progress of
// the courses on a writer thread, and the check of the open pages' sign-ins
// on a thread of its own, each with its own connection, so that neither a
// flood of requests nor a database locked by another process holds up a
// learner's keys.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>  // before Asio 1.74, which needs std::exchange
// clang-format off
#include <boost/asio.hpp>
// clang-format on
#include <curl/curl.h>

#include <array>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "course/server_options.h"
#include "platform/session.h"
#include "server/app.h"
#include "server/bounded_pool.h"
#include "server/commands.h"
#include "server/config.h"
#include "server/http.h"
#include "server/log.h"
#include "server/lti_grades.h"
#include "server/outbox.h"
#include "server/player.h"
#include "server/progress_writer.h"
#include "server/serve_lock.h"
#include "server/session_damage.h"
#include "server/session_keeper.h"
#include "server/sign_in_load.h"
#include "server/xapi_sender.h"
#include "server/xapi_statement.h"

namespace server {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

const char* const help_serve =
    R"(usage: course serve [--config FILE] --courses DIR --state DIR
                    [--listen ADDR:PORT] [--database URI] [--secure-cookies]
                    [--public-origin URL] [--trusted-proxy ADDR]
                    [--max-players N] [--allow-root]

Serves the courses in DIR (each a course folder with its course.toml) to
learners in a browser: a sign-in page, the learner's page with the course's
screen, keys and sound, the report PDF at the end, and a trainer's page.
Each signed-in learner's course runs as `course play COURSE_DIR` would run
it, with the learner's sessions under the state folder.

  --config FILE        read the settings from FILE (a TOML file: courses,
                       state, listen, secure_cookies, public_origin,
                       max_players, the [[lti.platform]] sections of
                       docs/lms.md, [xapi]: the learning record store the
                       learners' statements go to, [outbox]: how they are
                       tried again); an option given here wins over the
                       file. Without --config, --courses and --state:
                       /etc/course/serve.toml when it is there
  --courses DIR        the folder of the course folders
  --state DIR          the server's folder: the database (accounts, sign-ins,
                       progress) and the learners' sessions; made when missing
  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080)
  --database URI       a PostgreSQL database that several servers share
                       (postgresql://USER@HOST/NAME, as libpq takes it) for
                       the accounts, sign-ins, progress, groups and every
                       learner's stored session; default: the state folder's
                       course.db. Any server of the database can then take a
                       learner's course on where it was last saved
  --secure-cookies     mark the sign-in cookie Secure: for a server behind a
                       TLS reverse proxy, which learners reach by https only
  --public-origin URL  the scheme, host and port learners' browsers reach the
                       server at (https://training.example.org), behind a
                       proxy; a form or WebSocket of any other origin is
                       refused (default: http://, or https:// with
                       --secure-cookies, and the request's Host)
  --trusted-proxy ADDR the reverse proxy's address: for its requests, the
                       client is the last address of X-Forwarded-For (the
                       sign-in limits of each address need the client's)
  --max-players N      courses played at once (default 1000)
  --allow-root         serve even as root (else refused: run it as a user of
                       its own, as course-serve.service does)

One server uses a state folder at a time: a second one is refused and told
the first's pid. Passwords are checked on fewer threads than cores and
below the running courses' priority, so that a burst of sign-ins does not
slow the learners' keys. A learner's course takes about five open files and
three processes of the server's user; docs/serving.md gives the limits.

Signals: SIGHUP reads the configuration file and the courses again without
dropping a learner (a new listen address or state folder takes a restart);
SIGTERM and SIGINT stop the courses, each learner's session keeping its
last hand-over, and end the server within a second.

Logs: one line an event on standard error (the journal keeps it), in the
form EVENT KEY=VALUE...: every sign-in ("sign-in ok" or "sign-in failed",
with the client's address and the name), every learner's course start, end,
stop and fault, and the server's start, reload and stop. A fail2ban filter
of the failed sign-ins is /etc/fail2ban/filter.d/course-serve.conf.

Accounts are made with `course learner add --state DIR NAME` (and
`--trainer` for a trainer), or by a learning platform's launch (LTI 1.3,
docs/lms.md), which also gets the course's score back. frontends/README.md
describes the pages and the WebSocket's messages.
)";

namespace {

// How often the open course pages' sign-ins are looked at: a page whose
// sign-in ended is closed within a second.
constexpr auto sign_in_check_every = std::chrono::milliseconds(400);

// The courses played at the moment, by learner and course, and their
// processes by pid (for the reaping).
class Hub;

// The course's WebSocket of a page: keys in, screens out.
class PageSocket : public std::enable_shared_from_this<PageSocket> {
 public:
  PageSocket(tcp::socket socket, Hub& hub, Learner learner, const Course& course,
             std::filesystem::path session, std::string token)
      : ws_(std::move(socket)),
        hub_(hub),
        learner_(std::move(learner)),
        course_(course),
        session_(std::move(session)),
        token_(std::move(token)) {}

  void start(Request request);
  void send(std::string message);
  // Another page of the same learner took the course over.
  void replaced();
  // The sign-in the page was opened with ended: told why, then closed.
  void signed_out(const std::string& why);
  bool open() const { return open_ && !closing_; }
  const Learner& learner() const { return learner_; }
  const std::string& token() const { return token_; }

 private:
  void read();
  void write_next();
  void gone();
  void close_with(websocket::close_code code, const std::string& why);

  websocket::stream<beast::tcp_stream> ws_;
  Hub& hub_;
  Learner learner_;
  const Course& course_;
  std::filesystem::path session_;
  std::string token_;
  beast::flat_buffer buffer_;
  // The front message is the one being written; it must stay in place until its write completes,
  // because the write only refers to its bytes.
  std::deque<std::string> writes_;
  bool open_ = false;
  bool closing_ = false;
};

// The message that ends a course on its page: 'E', whether it ended well
// (0) or stopped (1), and the words the page shows.
std::string end_message(bool stopped, std::string_view words) {
  return std::string("E") + (stopped ? '\1' : '\0') + std::string(words);
}

// The courses played at the moment, by learner and course, and their
// processes by pid (for the reaping).
class Hub {
 public:
  Hub(asio::io_context& io, App& app, ProgressWriter& writer,
      std::unique_ptr<sql::Connection> sessions)
      : io_(io),
        app_(app),
        writer_(writer),
        reaper_(io, SIGCHLD),
        checks_db_(app.database()),
        check_timer_(io),
        keeper_(io, std::move(sessions), [this](const CourseKey& key) { lost(key); }),
        look_(io) {
    reap();
    check_sign_ins();
    look_for_saves();
  }

  // The page becomes the one that shows the learner's course; its course
  // starts when it does not run yet, once this server holds its lease (with
  // the session as it was last stored, by whichever server).
  void attach(const std::shared_ptr<PageSocket>& page, const Learner& learner, const Course& course,
              const std::filesystem::path& session) {
    pages_.push_back(page);
    const Key key{learner.id, course.name};
    Playing& playing = playing_[key];
    if (auto old = playing.page.lock(); old && old != page) old->replaced();
    playing.page = page;
    playing.idle_timer.reset();
    if (!playing.shown_since) playing.shown_since = std::chrono::steady_clock::now();
    if (playing.player && playing.player->running()) {
      playing.player->ask_refresh();
      return;
    }
    if (playing.taking) return;  // the course starts for this page once taken
    if (running_count() >= app_.options().max_players) {
      page->send(end_message(true, "The server is busy: try again in a while."));
      return;
    }
    playing.taking = true;
    const std::string learner_name = learner.name;
    keeper_.take(CourseKey{learner.id, course.name}, session,
                 [this, key, session, learner_name](bool taken) {
                   auto it = playing_.find(key);
                   if (it == playing_.end()) return;
                   it->second.taking = false;
                   const auto shown = it->second.page.lock();
                   if (!taken) {
                     if (shown)
                       shown->send(end_message(
                           true, "the course is open on another server: try again in a while"));
                     return;
                   }
                   const Course* named = course_named(app_.courses(), key.second);
                   if (!shown || !named) {
                     keeper_.stopped(CourseKey{key.first, key.second}, session);
                     return;
                   }
                   start(key, learner_name, *named, session, shown);
                 });
  }

  void start(const std::pair<std::int64_t, std::string>& key, const std::string& learner_name,
             const Course& course, const std::filesystem::path& session,
             const std::shared_ptr<PageSocket>& page) {
    Playing& playing = playing_[key];
    playing.player =
        std::make_shared<Player>(io_, app_.options().course_command, course.folder, session);
    std::weak_ptr<Player> weak_player = playing.player;
    const std::int64_t learner_id = key.first;
    const std::string course_name = course.name;
    Player::Events events;
    playing.session = session;
    playing.saved = saved_at(session);
    playing.lost = false;
    events.message = [this, key, learner_id, course_name](std::string message) {
      auto it = playing_.find(key);
      if (it == playing_.end()) return;
      // The display's own end of the run is not passed on: the page is told
      // once the process is gone and the learner's place recorded, with how
      // the course ended.
      const bool run_ended = !message.empty() && message[0] == 'E';
      const bool look = may_follow_save(message);
      if (auto shown = it->second.page.lock(); shown && !run_ended) shown->send(std::move(message));
      // A hand-over saved the session since the last look: the programs
      // show their next screen after it, so every hand-over is seen here.
      // The text, cursor and sound of a screen come with or before its
      // frame, program or wait, which are looked after: a file's time is
      // not asked for every message (with thousands of learners the look
      // was a third of this thread's time).
      if (!look) return;
      const auto saved = saved_at(it->second.session);
      if (saved != it->second.saved && !it->second.lost) {
        it->second.saved = saved;
        keeper_.saved(CourseKey{learner_id, course_name}, it->second.session);
        count_time(learner_id, course_name, it->second, true);
        writer_.record(learner_id, course_name);
      }
    };
    events.ended = [this, key, learner_id, learner_name,
                    course_name](const Player::Ending& ending) {
      auto it = playing_.find(key);
      const bool asked = it != playing_.end() && it->second.stopped_by_server;
      std::string problem = asked ? "" : stop_problem(ending);
      if (!problem.empty())
        log::event("course fault",
                   {{"learner", learner_name}, {"course", course_name}, {"message", ending.cause}});
      else
        log::event(asked ? "course stop" : "course end",
                   {{"learner", learner_name}, {"course", course_name}});
      // A session whose last save is damaged: the learner is told in words,
      // the log names the file and what is wrong with it.
      if (!problem.empty() && it != playing_.end()) {
        if (const auto damage = session_damage(it->second.session)) {
          log::event(
              "session damaged",
              {{"learner", learner_name}, {"course", course_name}, {"message", damage->cause}});
          problem = damage->for_learner();
        }
      }
      if (it == playing_.end()) return writer_.record(learner_id, course_name, problem);
      count_time(learner_id, course_name, it->second, false);
      it->second.player.reset();
      // A course that went on at another server writes nothing more here.
      if (it->second.lost) return;
      keeper_.stopped(CourseKey{learner_id, course_name}, it->second.session);
      // The page is told once the learner's place is recorded, so that what
      // it shows next (the course list, the report) is up to date.
      std::weak_ptr<PageSocket> shown_page = it->second.page;
      writer_.record(learner_id, course_name, problem, [this, shown_page, problem] {
        asio::post(io_, [shown_page, problem] {
          if (auto shown = shown_page.lock())
            shown->send(problem.empty() ? end_message(false, "ended") : end_message(true, problem));
        });
      });
    };
    try {
      playing.stopped_by_server = false;
      playing.player->start(std::move(events));
      by_pid_[playing.player->pid()] = weak_player;
      log::event("course start", {{"learner", learner_name}, {"course", course.name}});
      writer_.record(learner_id, course_name, "");
    } catch (const std::exception& problem) {
      log::event("course fault", {{"learner", learner_name},
                                  {"course", course.name},
                                  {"message", std::string("cannot start: ") + problem.what()}});
      page->send(end_message(true, cannot_start));
      writer_.record(learner_id, course_name, std::string(cannot_start));
      playing.player.reset();
      keeper_.stopped(CourseKey{learner_id, course_name}, session);
    }
  }

  // The course's lease went to another server: it ends here at once.
  void lost(const CourseKey& key) {
    auto it = playing_.find(Key{key.learner_id, key.course});
    if (it == playing_.end() || !it->second.player) return;
    it->second.lost = true;
    stop(it->second);
    if (auto shown = it->second.page.lock())
      shown->send(end_message(true, "the course went on at another server"));
  }

  // Every course has stopped: the last saves reach the database.
  void finish() { keeper_.finish(); }

  // The page went: the course goes on for a while for a reload, then stops.
  void detach(const PageSocket* page, const Learner& learner, const Course& course) {
    const Key key{learner.id, course.name};
    auto it = playing_.find(key);
    if (it == playing_.end()) return;
    if (auto shown = it->second.page.lock(); shown && shown.get() != page) return;
    it->second.page.reset();
    count_time(learner.id, course.name, it->second, false);
    if (!it->second.player) return;
    auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::seconds(30));
    it->second.idle_timer = timer;
    std::weak_ptr<asio::steady_timer> weak_timer = timer;
    timer->async_wait([this, key, weak_timer](const boost::system::error_code& error) {
      if (error) return;
      auto found = playing_.find(key);
      if (found == playing_.end() || found->second.idle_timer != weak_timer.lock()) return;
      stop(found->second);
    });
  }

  // Keys are dropped when no course is there to take them, for example after it ended while the
  // page stays open.
  void key(const Learner& learner, const Course& course, std::string_view key) {
    auto it = playing_.find(Key{learner.id, course.name});
    if (it != playing_.end() && it->second.player) it->second.player->send_key(key);
  }

  std::size_t running_count() const {
    std::size_t count = 0;
    for (const auto& [key, playing] : playing_)
      if (playing.player && playing.player->running()) ++count;
    return count;
  }

  void stop_all() {
    check_timer_.cancel();
    for (auto& [key, playing] : playing_) stop(playing);
  }

 private:
  using Key = std::pair<std::int64_t, std::string>;
  struct Playing {
    std::weak_ptr<PageSocket> page;
    std::shared_ptr<Player> player;
    std::shared_ptr<asio::steady_timer> idle_timer;
    std::filesystem::path session;
    std::filesystem::file_time_type saved{};  // the session file's time when last recorded
    // Since when a page shows the course and the time is not counted yet.
    std::optional<std::chrono::steady_clock::time_point> shown_since;
    bool stopped_by_server = false;
    bool taking = false;  // the lease is being taken; the course starts then
    bool lost = false;    // the lease went to another server
  };
  struct Check {
    std::weak_ptr<PageSocket> page;
    std::int64_t learner_id = 0;
    std::string token;
    std::string ended;  // why the sign-in ended, or ""
  };

  static constexpr std::string_view cannot_start =
      "The course cannot start: the server could not open your place. Your trainer can see "
      "this; try again later.";

  // The time a page showed the course is added to the learner's time in it
  // (at every hand-over, so that a server stopped at once loses little).
  void count_time(std::int64_t learner_id, const std::string& course_name, Playing& playing,
                  bool still_shown) {
    if (!playing.shown_since) return;
    const auto now = std::chrono::steady_clock::now();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now - *playing.shown_since).count();
    if (seconds <= 0 && still_shown) return;  // the rest counts with the next
    playing.shown_since.reset();
    if (still_shown) playing.shown_since = now;
    writer_.add_time(learner_id, course_name, seconds);
  }

  // Whether a message of the display can be the first after a save: not the
  // text ('T'), the cursor ('C') or a sound ('N') of a screen.
  static bool may_follow_save(std::string_view message) {
    return message.empty() || (message[0] != 'T' && message[0] != 'C' && message[0] != 'N');
  }

  // A missing file gives the smallest time instead of an exception, so the first save of a new
  // session also counts as a change.
  static std::filesystem::file_time_type saved_at(const std::filesystem::path& session) {
    std::error_code missing;
    return std::filesystem::last_write_time(session, missing);
  }

  // The words for the learner when the course stopped without being asked
  // to, or "" when it ended as a course ends.
  static std::string stop_problem(const Player::Ending& ending) {
    switch (ending.kind) {
      case Player::EndKind::ended:
        return "";
      case Player::EndKind::disk_full:
        return "The course stopped: the server could not save your place (its disk is full). "
               "Your trainer can see this; try again later.";
      case Player::EndKind::in_use:
        return "The course stopped: your place is open somewhere else. Close it there, or ask "
               "your trainer; then try again.";
      case Player::EndKind::save_failed:
        return "The course stopped: the server could not save your place. Your trainer can see "
               "this; try again later.";
      case Player::EndKind::killed:
      case Player::EndKind::failed:
        break;
    }
    return "The course stopped: a program of the course ended unexpectedly. Your place is kept "
           "at the last step; your trainer can see this. Try again later.";
  }

  void stop(Playing& playing) {
    if (!playing.player) return;
    playing.stopped_by_server = true;
    playing.player->stop();
  }

  // A save with no screen change after it (a page of the controller's own
  // kept while the learner reads it) is stored within a second too.
  void look_for_saves() {
    look_.expires_after(std::chrono::seconds(1));
    look_.async_wait([this](const boost::system::error_code& error) {
      if (error) return;
      for (auto& [key, playing] : playing_) {
        if (!playing.player || playing.lost) continue;
        const auto saved = saved_at(playing.session);
        if (saved == playing.saved) continue;
        playing.saved = saved;
        keeper_.saved(CourseKey{key.first, key.second}, playing.session);
        writer_.record(key.first, key.second);
      }
      look_for_saves();
    });
  }

  void reap() {
    reaper_.async_wait([this](const boost::system::error_code& error, int) {
      if (error) return;
      // Several children may end behind a single SIGCHLD, so the loop collects until waitpid finds
      // none: 0 means that children still run, -1 that there are none.
      for (;;) {
        int status = 0;
        // Waiting for -1 takes every child of the process, so code elsewhere in the server that
        // starts a child and waits for it itself could find it already collected.
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) break;
        auto it = by_pid_.find(pid);
        if (it == by_pid_.end()) continue;
        if (auto player = it->second.lock()) player->reaped(status);
        by_pid_.erase(it);
      }
      // A wait serves one signal only and must be armed again.
      reap();
    });
  }

  // Every open page's sign-in, looked at on a thread of its own (the
  // database may be slow to answer); a page whose sign-in ended is closed
  // with the reason, and a removed learner's course stops at once.
  void check_sign_ins() {
    check_timer_.expires_after(sign_in_check_every);
    check_timer_.async_wait([this](const boost::system::error_code& error) {
      if (error) return;
      std::erase_if(pages_, [](const std::weak_ptr<PageSocket>& page) {
        const auto open = page.lock();
        return !open || !open->open();
      });
      if (!pages_.empty() && !checking_) {
        auto checks = std::make_shared<std::vector<Check>>();
        for (const auto& weak : pages_)
          if (const auto page = weak.lock())
            checks->push_back(Check{weak, page->learner().id, page->token(), ""});
        checking_ = true;
        const bool queued = checker_.try_post([this, checks] {
          const auto now = static_cast<std::int64_t>(std::time(nullptr));
          try {
            Accounts accounts(checks_db_);
            for (Check& check : *checks)
              check.ended = accounts.token_ended(check.token, check.learner_id, now);
          } catch (const std::exception&) {
            // A busy database: the next round looks again.
            for (Check& check : *checks) check.ended.clear();
          }
          asio::post(io_, [this, checks] { sign_ins_checked(*checks); });
        });
        if (!queued) checking_ = false;
      }
      check_sign_ins();
    });
  }

  void sign_ins_checked(const std::vector<Check>& checks) {
    checking_ = false;
    for (const Check& check : checks) {
      if (check.ended.empty()) continue;
      if (const auto page = check.page.lock()) page->signed_out(check.ended);
    }
    // A removed learner's courses stop now, not after the grace for a reload.
    for (const Check& check : checks) {
      if (check.ended != "Your account was removed.") continue;
      for (auto& [key, playing] : playing_)
        if (key.first == check.learner_id) stop(playing);
    }
  }

  asio::io_context& io_;
  App& app_;
  ProgressWriter& writer_;
  asio::signal_set reaper_;
  std::map<Key, Playing> playing_;
  std::map<pid_t, std::weak_ptr<Player>> by_pid_;
  std::vector<std::weak_ptr<PageSocket>> pages_;
  Database checks_db_;
  asio::steady_timer check_timer_;
  bool checking_ = false;
  BoundedPool checker_{1, 1};
  SessionKeeper keeper_;
  asio::steady_timer look_;
};

void PageSocket::start(Request request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& response) { response.set(http::field::server, "course"); }));
  ws_.read_message_max(64);  // a key message is one or two bytes
  ws_.binary(true);
  auto self = shared_from_this();
  ws_.async_accept(request, [self](const beast::error_code& error) {
    if (error) return;
    self->open_ = true;
    self->hub_.attach(self, self->learner_, self->course_, self->session_);
    self->read();
  });
}

void PageSocket::read() {
  auto self = shared_from_this();
  ws_.async_read(buffer_, [self](const beast::error_code& error, std::size_t) {
    if (error) return self->gone();
    const std::string message = beast::buffers_to_string(self->buffer_.data());
    self->buffer_.consume(self->buffer_.size());
    if (self->closing_) return self->read();  // nothing more reaches the course
    // A key: one byte, or NUL and a scan code; anything else ends the page.
    const bool key = self->ws_.got_binary() &&
                     (message.size() == 1 || (message.size() == 2 && message[0] == '\0'));
    if (!key) {
      self->closing_ = true;
      self->ws_.async_close(websocket::close_code::policy_error,
                            [self](const beast::error_code&) { self->gone(); });
      return;
    }
    self->hub_.key(self->learner_, self->course_, message);
    self->read();
  });
}

// Beast allows one write at a time. Only a message that finds the queue empty starts writing;
// later ones wait for write_next() to reach them.
void PageSocket::send(std::string message) {
  if (!open_ || closing_) return;
  writes_.push_back(std::move(message));
  if (writes_.size() == 1) write_next();
}

void PageSocket::write_next() {
  auto self = shared_from_this();
  ws_.async_write(asio::buffer(writes_.front()),
                  [self](const beast::error_code& error, std::size_t) {
                    self->writes_.pop_front();
                    if (error) {
                      // The rest cannot be delivered. The Hub is not told here, since the pending
                      // read reports the lost page.
                      self->writes_.clear();
                      return;
                    }
                    if (!self->writes_.empty()) self->write_next();
                  });
}

void PageSocket::close_with(websocket::close_code code, const std::string& why) {
  if (!open_ || closing_) return;
  closing_ = true;
  auto self = shared_from_this();
  // A close waits for the message being written; the ones queued after it go.
  if (writes_.size() > 1) writes_.resize(1);
  ws_.async_close(websocket::close_reason(code, why), [self](const beast::error_code&) {});
}

void PageSocket::replaced() {
  close_with(websocket::close_code::going_away, "opened in another page");
}

void PageSocket::signed_out(const std::string& why) {
  close_with(websocket::close_code::policy_error, why);
}

// Detaches once at most, as open_ is cleared on the first call; a page whose handshake failed was
// never attached.
void PageSocket::gone() {
  if (!open_) return;
  open_ = false;
  hub_.detach(this, learner_, course_);
}

// A Transfer-Encoding other than a lone "chunked": the length of the body
// cannot be known, so the request is refused and the connection closed.
bool unknown_transfer_encoding(const Request& request) {
  const auto coding = request.find(http::field::transfer_encoding);
  if (coding == request.end()) return false;
  std::string_view value = coding->value();
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return !beast::iequals(value, "chunked") || request.count(http::field::transfer_encoding) != 1;
}

// What a connection needs besides its socket: the thread of the courses
// (`courses`, where the Hub lives), the pools that answer its requests, and
// the count of the sign-ins in the server.
struct Serving {
  App& app;
  Hub& hub;
  asio::io_context& courses;
  asio::thread_pool& workers;
  BoundedPool& hashers;
  SignInLoad& sign_ins;
};

// A sign-in's answer that turned it away without checking its password
// (too many at once, from its address or for its name; the database busy):
// each says when to try again.
bool turned_away_unchecked(const Response& response) {
  return response.count(http::field::retry_after) > 0;
}

// One HTTP connection, on a strand of the connections' threads: requests
// that read the database answered on the worker pool and sign-ins on the
// hashing pool, in order; the rest here at once. An upgrade to the course's
// WebSocket is handed to a PageSocket on the courses' thread. While the
// server holds more sign-ins than it can hash at once, one that is turned
// away unchecked is answered a second after it came (sign_in_load.h).
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, const Serving& serving)
      : stream_(std::move(socket)),
        app_(serving.app),
        hub_(serving.hub),
        courses_(serving.courses),
        workers_(serving.workers),
        hashers_(serving.hashers),
        sign_ins_(serving.sign_ins),
        pause_(stream_.get_executor()) {
    boost::system::error_code error;
    const auto peer = stream_.socket().remote_endpoint(error);
    if (!error) peer_ = peer.address().to_string();
  }

  void read() {
    // A Beast parser takes a single message, so each request gets a new one. buffer_ is kept, as
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(16 * 1024);
    parser_->header_limit(8 * 1024);
    // The deadline covers the wait for a request, its reading and the writing of its answer, until
    // the next read() sets it anew. An idle kept-alive connection is closed by it too.
    stream_.expires_after(std::chrono::seconds(30));
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_,
                     [self](const beast::error_code& error, std::size_t) {
                       if (error == http::error::end_of_stream || error == beast::error::timeout)
                         return self->close();
                       if (error) return self->refuse(http::status::bad_request, "bad request\n");
                       self->answer(self->parser_->release());
                     });
  }

 private:
  void answer(Request request) {
    arrived_ = std::chrono::steady_clock::now();
    address_ = client_address(request);
    if (unknown_transfer_encoding(request))
      return refuse(http::status::bad_request, "bad request: unknown transfer coding\n");
    if (websocket::is_upgrade(request)) return upgrade(std::move(request));
    if (auto quick = quick_answer(app_, request)) return write(std::move(*quick));
    auto self = shared_from_this();
    auto shared = std::make_shared<Request>(std::move(request));
    auto job = [self, shared] {
      Response response = [&] {
        try {
          return handle_request(self->app_, *shared, self->address_);
        } catch (const DatabaseBusy& problem) {
          log::event("server error", {{"message", problem.what()}});
          return failure_answer(*shared, true);
        } catch (const std::exception& problem) {
          log::event("server error", {{"message", problem.what()}});
          return failure_answer(*shared, false);
        }
      }();
      asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->write_sign_in_answer(std::move(response));
      });
    };
    const bool sign_in =
        target_path(shared->target()) == "/signin" && shared->method() == http::verb::post;
    if (!sign_in) return asio::post(workers_, std::move(job));
    sign_in_.emplace(sign_ins_.hold());
    if (!hashers_.try_post(std::move(job))) {
      Response response{http::status::too_many_requests, shared->version()};
      set_common_headers(response);
      response.set(http::field::content_type, "text/plain");
      response.set(http::field::retry_after, "1");
      response.body() = "the server is busy signing others in: try again in a moment\n";
      response.keep_alive(shared->keep_alive());
      response.prepare_payload();
      write_sign_in_answer(std::move(response), true);  // a full queue is a crowd
    }
  }

  // A sign-in turned away while more come in than the server can hash (or
  // by a full hashing queue, `crowded`) is answered a second or so after it
  // came, so that a client that asks again at once is held to that pace on
  // this connection; meanwhile the connection waits on its timer and no
  // thread is spent on it.
  void write_sign_in_answer(Response response, bool crowded = false) {
    if (!crowded && (!turned_away_unchecked(response) || !sign_ins_.crowded()))
      return write(std::move(response));
    auto self = shared_from_this();
    auto shared = std::make_shared<Response>(std::move(response));
    std::minstd_rand chance(static_cast<std::minstd_rand::result_type>(
        arrived_.time_since_epoch().count() & 0x7FFFFFFF));
    std::uniform_int_distribution<std::int64_t> spread(0, crowded_refusal_spread.count());
    pause_.expires_at(arrived_ + crowded_refusal_pause + std::chrono::milliseconds(spread(chance)));
    pause_.async_wait(
        [self, shared](const beast::error_code&) { self->write(std::move(*shared)); });
  }

  void upgrade(Request request) {
    if (target_path(request.target()) != "/play")
      return refuse(http::status::not_found, "not found\n");
    // Only a page of this server opens the course: a browser sends the
    // page's origin, which must be the server's own, scheme, host and port.
    if (const auto origin = request.find(http::field::origin);
        origin != request.end() && !origin_is_own(app_, request, origin->value()))
      return refuse(http::status::forbidden, "forbidden\n");
    // The sign-in and the learner's place come from the database, which is
    // not asked on this thread.
    auto self = shared_from_this();
    auto shared = std::make_shared<Request>(std::move(request));
    asio::post(workers_, [self, shared] {
      auto found = std::make_shared<Opening>(self->open_course(*shared));
      asio::post(self->stream_.get_executor(), [self, shared, found] {
        if (found->status != http::status::switching_protocols)
          return self->refuse(found->status, found->text);
        self->stream_.expires_never();
        // The socket moves to the courses' thread, where the Hub and the
        // learner's course are: only that thread touches them.
        tcp::socket moved = self->on_courses_thread(self->stream_.release_socket());
        if (!moved.is_open()) return;
        asio::post(self->courses_, [self, shared, found, moved = std::move(moved)]() mutable {
          auto page = std::make_shared<PageSocket>(std::move(moved), self->hub_, *found->learner,
                                                   *found->course, found->session,
                                                   cookie(*shared, cookie_name));
          page->start(std::move(*shared));
        });
      });
    });
  }

  // The same connection as a socket of the courses' thread (closed when
  // it cannot be moved).
  tcp::socket on_courses_thread(tcp::socket socket) {
    tcp::socket moved(courses_);
    boost::system::error_code error;
    const auto protocol = socket.local_endpoint(error).protocol();
    if (error) return moved;
    const int fd = socket.release(error);
    if (error) return moved;
    moved.assign(protocol, fd, error);
    if (error) ::close(fd);
    return moved;
  }

  // The client's address: the peer's, or behind the trusted proxy the last
  // address of X-Forwarded-For (the one the proxy saw; those before it are
  // the client's say).
  std::string client_address(const Request& request) const {
    if (app_.options().trusted_proxy.empty() || peer_ != app_.options().trusted_proxy) return peer_;
    const auto forwarded = request.find("X-Forwarded-For");
    if (forwarded == request.end()) return peer_;
    std::string_view last = forwarded->value();
    if (const auto comma = last.rfind(','); comma != std::string_view::npos)
      last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    boost::system::error_code error;
    const auto address = asio::ip::make_address(std::string(last), error);
    return error ? peer_ : address.to_string();
  }

  struct Opening {
    http::status status = http::status::switching_protocols;
    std::string text;
    std::optional<Learner> learner;
    const Course* course = nullptr;
    std::filesystem::path session;
  };

  static Opening refused(http::status status, std::string text) {
    Opening refusal;
    refusal.status = status;
    refusal.text = std::move(text);
    return refusal;
  }

  // On a worker: who opens which course, and the session it plays.
  Opening open_course(const Request& request) {
    Opening found;
    try {
      found.learner = signed_in(app_, request);
      if (!found.learner) return refused(http::status::unauthorized, "sign in first\n");
      const auto name = form_field(target_query(request.target()), "course");
      found.course = name ? course_named(app_.courses(), *name) : nullptr;
      if (!found.course) return refused(http::status::not_found, "no such course\n");
      const Progress progress = app_.progress(found.learner->id, *found.course);
      found.session = app_.session_file(found.learner->id, progress);
    } catch (const DatabaseBusy& problem) {
      log::event("server error", {{"message", problem.what()}});
      return refused(http::status::service_unavailable,
                     "the server is busy: try again in a minute\n");
    } catch (const std::exception& problem) {
      log::event("server error", {{"message", problem.what()}});
      return refused(http::status::internal_server_error, "the server could not open the course\n");
    }
    return found;
  }

  void refuse(http::status status, std::string_view text) {
    Response response{status, 11};
    set_common_headers(response);
    response.set(http::field::content_type, "text/plain");
    response.body() = std::string(text);
    response.keep_alive(false);
    response.prepare_payload();
    write(std::move(response));
  }

  void write(Response response) {
    auto self = shared_from_this();
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(stream_, *shared,
                      [self, shared](const beast::error_code& error, std::size_t) {
                        self->sign_in_.reset();
                        if (error || !shared->keep_alive()) return self->close();
                        self->read();
                      });
  }

  // Ends only the sending side, so the last answer still goes out; the socket itself closes when
  // the last handler lets go of the connection.
  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  App& app_;
  Hub& hub_;
  asio::io_context& courses_;
  asio::thread_pool& workers_;
  BoundedPool& hashers_;
  SignInLoad& sign_ins_;
  std::optional<SignInLoad::Held> sign_in_;  // while a sign-in of this connection is in the server
  std::chrono::steady_clock::time_point arrived_{};  // when the request being answered was read
  asio::steady_timer pause_;                         // a crowded sign-in's refusal waits on it
  std::string peer_;                                 // the connection's other end
  std::string address_;                              // the client of the request being answered
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// Accepts on the connections' threads, each connection on a strand of its
// own; `acceptor` is on a strand too, so that closing it is posted there.
void accept(tcp::acceptor& acceptor, asio::io_context& connections, const Serving& serving) {
  acceptor.async_accept(
      asio::make_strand(connections),
      [&acceptor, &connections, &serving](const beast::error_code& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!error) {
          // Keys and screen changes are small messages that must not wait
          // for the other side's acknowledgement of the last one.
          boost::system::error_code ignored;
          socket.set_option(tcp::no_delay(true), ignored);
          std::make_shared<Connection>(std::move(socket), serving)->read();
        }
        accept(acceptor, connections, serving);
      });
}

// scheme://host[:port], lower case, without a path.
std::string public_origin(const std::string& url) {
  std::string origin;
  for (const char c : url) origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (origin.ends_with('/')) origin.pop_back();
  const auto scheme = origin.find("://");
  const bool known = origin.starts_with("http://") || origin.starts_with("https://");
  if (!known || scheme + 3 == origin.size() ||
      origin.find_first_of("/?#@ ", scheme + 3) != std::string::npos)
    throw CommandFailure(2, "--public-origin takes http(s)://HOST[:PORT], found \"" + url + "\"");
  return origin;
}

// COURSE_COMMAND wins when it is set and not empty. Otherwise it is the "course" beside the
// running program: /opt/bin/server gives /opt/bin/course. If the link cannot be read, the result
// is plain "course".
std::filesystem::path course_command() {
  if (const char* given = std::getenv("COURSE_COMMAND"); given && *given) return given;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path() / "course";
}

}  // namespace

namespace {

// What the command line gives: the settings, the configuration file, and
// whether root may serve.
struct ServeArgs {
  ServeConfig given;
  std::optional<std::string> config;
  std::string trusted_proxy;  // --trusted-proxy, or ""
  bool allow_root = false;
};

ServeArgs parse_serve_args(Args args) {
  ServeArgs parsed;
  cli::Parsed line;
  try {
    line = cli::parse(cli::serve_options, args);
  } catch (const cli::UsageError& problem) {
    throw CommandFailure(2, problem.what());
  }
  if (!line.words.empty()) throw CommandFailure(2, "unknown argument " + line.words.front());
  for (const auto& [arg, value] : line.options) {
    if (arg == "--config")
      parsed.config = value;
    else if (arg == "--courses")
      parsed.given.courses = value;
    else if (arg == "--state")
      parsed.given.state = value;
    else if (arg == "--listen")
      parsed.given.listen = value;
    else if (arg == "--database")
      parsed.given.database = value;
    else if (arg == "--secure-cookies")
      parsed.given.secure_cookies = true;
    else if (arg == "--public-origin")
      parsed.given.public_origin = public_origin(value);
    else if (arg == "--allow-root")
      parsed.allow_root = true;
    else if (arg == "--trusted-proxy") {
      boost::system::error_code error;
      const auto address = asio::ip::make_address(value, error);
      if (error)
        throw CommandFailure(2, "--trusted-proxy takes an address, found \"" + value + "\"");
      parsed.trusted_proxy = address.to_string();
    } else if (arg == "--max-players") {
      std::size_t count = 0;
      const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), count);
      if (problem != std::errc() || end != value.data() + value.size() || count == 0)
        throw CommandFailure(2, "--max-players takes a whole number, found \"" + value + "\"");
      parsed.given.max_players = count;
    }
  }
  return parsed;
}

// The settings of the command line over those of the configuration file.
Options options_of(const ServeArgs& args) {
  ServeConfig file;
  if (const auto config = config_to_read(args.config, args.given.courses || args.given.state))
    file = read_config(*config);
  const ServeConfig& given = args.given;
  Options options;
  options.courses = given.courses.value_or(file.courses.value_or(""));
  options.state = given.state.value_or(file.state.value_or(""));
  options.secure_cookies = given.secure_cookies.value_or(file.secure_cookies.value_or(false));
  if (given.public_origin)
    options.public_origin = *given.public_origin;
  else if (file.public_origin && !file.public_origin->empty())
    options.public_origin = public_origin(*file.public_origin);
  options.trusted_proxy = args.trusted_proxy;
  options.database = given.database.value_or(file.database.value_or(""));
  options.max_players = given.max_players.value_or(file.max_players.value_or(options.max_players));
  options.lti_platforms = file.lti_platforms.value_or(std::vector<LtiPlatform>{});
  const std::string listen = given.listen.value_or(file.listen.value_or("127.0.0.1:8080"));
  if (options.courses.empty() || options.state.empty())
    throw CommandFailure(2, "give --courses DIR and --state DIR, or --config FILE");
  if (!std::filesystem::is_directory(options.courses))
    throw CommandFailure(1, "there is no courses folder " + options.courses.string());
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos)
    throw CommandFailure(2, "--listen takes ADDR:PORT, found \"" + listen + "\"");
  options.address = listen.substr(0, colon);
  if (options.address.starts_with('[') && options.address.ends_with(']'))
    options.address = options.address.substr(1, options.address.size() - 2);
  const std::string port = listen.substr(colon + 1);
  unsigned port_number = 0;
  const auto [end, problem] = std::from_chars(port.data(), port.data() + port.size(), port_number);
  if (problem != std::errc() || end != port.data() + port.size() || port_number > 65535)
    throw CommandFailure(2, "--listen takes ADDR:PORT, found \"" + listen + "\"");
  options.port = static_cast<unsigned short>(port_number);
  options.course_command = course_command();
  options.xapi = file.xapi;
  if (options.xapi) {
    options.xapi->password = read_secret(*options.xapi);
    options.xapi->password_file.clear();
  }
  if (options.xapi && options.public_origin.empty())
    throw CommandFailure(2,
                         "[xapi] needs public_origin: the statements name the learners and the "
                         "courses by the server's address as browsers see it");
  const auto ms = [](const std::optional<std::int64_t>& value, std::chrono::milliseconds standard) {
    return value ? std::chrono::milliseconds(*value) : standard;
  };
  options.outbox.first_retry = ms(file.outbox.first_retry_ms, options.outbox.first_retry);
  options.outbox.longest_retry = ms(file.outbox.longest_retry_ms, options.outbox.longest_retry);
  options.outbox.poll = ms(file.outbox.poll_ms, options.outbox.poll);
  options.outbox.lease = ms(file.outbox.lease_ms, options.outbox.lease);
  return options;
}

// How this server names itself in the leases of the outbox: unique among
// the servers of one database.
std::string outbox_holder() {
  std::array<char, 256> host{};
  gethostname(host.data(), host.size() - 1);
  return std::string(host.data()) + " " + std::to_string(getpid()) + " " + xapi::new_uuid();
}

}  // namespace

int serve_command(Args args) {
  const ServeArgs parsed = parse_serve_args(args);
  if (geteuid() == 0 && !parsed.allow_root)
    throw CommandFailure(1,
                         "refusing to serve as root: run it as a user of its own (as "
                         "course-serve.service runs it as the user course), or give --allow-root");
  Options options = options_of(parsed);
  const std::string listen = options.address + ':' + std::to_string(options.port);

  // A learner's course takes a socket and two pipes: the soft limit of open
  // files (often 1,024) would end a server of a few hundred learners.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // Every file of the state folder (the database, its journal, the sessions
  // and reports of the courses it starts) is its owner's only.
  umask(0077);
  const StateFolder state(options.state);
  std::optional<ServeLock> lock;
  try {
    lock.emplace(state.root());
  } catch (const std::runtime_error& refusal) {
    throw CommandFailure(1, refusal.what());
  }
  state.make_files_private();
  App app(options);
  // Messages to other systems: the learning record store's statements and
  // the learning platforms' scores.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ScoreSender scores(app);
  Outbox outbox(app.database(), outbox_holder(), options.outbox);
  if (options.xapi)
    outbox.add_sender(std::string(xapi::kind), xapi::lrs_sender(*options.xapi, outbox.stopping()));
  outbox.add_sender(std::string(score_kind),
                    [&scores](const OutboxMessage& message) { return scores(message); });
  // A message this server was sending when it stopped is sent again now,
  // not after its lease: no other server uses the state folder's database.
  if (options.database.empty()) outbox.release_leases();
  outbox.start();
  ProgressWriter writer(app, &outbox);
  // Password hashes are slow on purpose: a burst of sign-ins hashes on fewer
  // threads than cores and below everything else, so that the learners
  // already in their courses keep their keys' pace while others sign in.
  const std::size_t hash_threads =
      background_threads(options.hash_threads, std::thread::hardware_concurrency());
  // Before the connections and the pools, whose sign-ins count in it to
  // their end.
  SignInLoad sign_ins(hash_threads + options.hash_queue);
  asio::io_context io;
  asio::io_context connections(options.connection_threads);
  asio::thread_pool workers(static_cast<std::size_t>(options.worker_threads));
  BoundedPool hashers(hash_threads, options.hash_queue, PoolPriority::background);
  Hub hub(io, app, writer, sql::connect(app.database()));
  const Serving serving{app, hub, io, workers, hashers, sign_ins};
  boost::system::error_code error;
  const auto address = asio::ip::make_address(options.address, error);
  if (error) throw CommandFailure(2, "--listen: not an address: " + options.address);
  tcp::acceptor acceptor(asio::make_strand(connections));
  acceptor.open(address.is_v6() ? tcp::v6() : tcp::v4());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(tcp::endpoint(address, options.port), error);
  if (error) throw CommandFailure(1, "cannot listen on " + listen + ": " + error.message());
  acceptor.listen();
  const auto bound = acceptor.local_endpoint();
  std::cout << "course serve: listening on http://" << options.address << ':' << bound.port()
            << "/ (" << app.courses().size() << " courses, state in " << app.state().root().string()
            << ")" << std::endl;
  log::event("server start",
             {log::bare("listen", options.address + ':' + std::to_string(bound.port())),
              log::bare("courses", std::to_string(app.courses().size())),
              {"state", app.state().root().string()}});
  signal(SIGPIPE, SIG_IGN);
  accept(acceptor, connections, serving);
  std::vector<std::thread> connection_threads;
  for (int i = 0; i < options.connection_threads; ++i)
    connection_threads.emplace_back([&connections] { connections.run(); });

  // SIGHUP: the configuration and the courses again; what runs goes on.
  asio::signal_set reloads(io, SIGHUP);
  std::function<void()> wait_reload;
  wait_reload = [&] {
    reloads.async_wait([&](const boost::system::error_code& failed, int) {
      if (failed) return;
      try {
        Options fresh = options_of(parsed);
        if (fresh.address != options.address || fresh.port != options.port ||
            fresh.state != options.state)
          log::event("server reload-kept",
                     {{"reason", "a new listen address or state folder takes a restart"}});
        fresh.address = options.address;
        fresh.port = options.port;
        app.reload(std::move(fresh));
        log::event("server reload", {log::bare("courses", std::to_string(app.courses().size()))});
      } catch (const std::exception& problem) {
        log::event("server reload-failed", {{"message", problem.what()}});
      }
      wait_reload();
    });
  };
  wait_reload();

  asio::signal_set stops(io, SIGINT, SIGTERM);
  asio::steady_timer stopping(io);
  std::function<void(std::chrono::steady_clock::time_point)> end_when_stopped;
  // The courses stop (each `course play` keeps its session's last hand-over);
  // the server ends when none runs, within a second in any case.
  end_when_stopped = [&](std::chrono::steady_clock::time_point deadline) {
    if (hub.running_count() == 0 || std::chrono::steady_clock::now() >= deadline) {
      if (const std::size_t left = hub.running_count(); left > 0)
        log::event("server stop-unfinished", {log::bare("courses", std::to_string(left))});
      io.stop();
      return;
    }
    stopping.expires_after(std::chrono::milliseconds(20));
    stopping.async_wait([&, deadline](const boost::system::error_code& failed) {
      if (!failed) end_when_stopped(deadline);
    });
  };
  stops.async_wait([&](const boost::system::error_code& failed, int) {
    if (failed) return;
    log::event("server stop", {log::bare("courses", std::to_string(hub.running_count()))});
    std::cout << "course serve: stopping; every learner's session keeps its last hand-over"
              << std::endl;
    asio::post(acceptor.get_executor(), [&acceptor] {
      boost::system::error_code ignored;
      acceptor.close(ignored);
    });
    reloads.cancel();
    hub.stop_all();
    end_when_stopped(std::chrono::steady_clock::now() + std::chrono::milliseconds(900));
  });
  io.run();
  connections.stop();
  for (std::thread& thread : connection_threads) thread.join();
  hub.finish();
  workers.join();
  return 0;
}

}  // namespace server
