// The server's side of the stored sessions: it takes a learner's course
// before the course starts here, brings the session file up to the last
// save in the database, stores the file at every save it sees, renews the
// leases of the courses it runs and tells the hub which of them it lost.
//
// The database calls run on a thread of their own, one at a time and in the
// order they were asked for, so that a slow database never holds up a
// learner's keys and the saves of a course reach it in order. The answers
// come back on the io_context's thread.
#pragma once

#include <utility>  // before Asio 1.74, which needs std::exchange
// clang-format off
#include <boost/asio.hpp>
// clang-format on
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "server/session_store.h"

namespace server {

namespace asio = boost::asio;

class SessionKeeper {
 public:
  struct Timing {
    std::chrono::milliseconds lease{2000};  // a lease lasts this long unless renewed
    std::chrono::milliseconds renew{500};   // how often the running courses' leases are renewed
    std::chrono::milliseconds retry{250};   // between tries of a course another server holds
  };

  // `lost` is told of a course whose lease this server no longer holds; its
  // course must end here without writing again.
  SessionKeeper(asio::io_context& io, std::unique_ptr<sql::Connection> db,
                std::function<void(const CourseKey&)> lost, Timing timing);
  SessionKeeper(asio::io_context& io, std::unique_ptr<sql::Connection> db,
                std::function<void(const CourseKey&)> lost)
      : SessionKeeper(io, std::move(db), std::move(lost), Timing{}) {}
  ~SessionKeeper();
  SessionKeeper(const SessionKeeper&) = delete;
  SessionKeeper& operator=(const SessionKeeper&) = delete;

  // Takes the course's lease, waiting out another server's until it expires,
  // and puts the last stored save in `session`; `ready(true)` then, or
  // `ready(false)` when the lease could not be had or the stored session is
  // unusable (the message went to stderr).
  void take(const CourseKey& key, const std::filesystem::path& session,
            std::function<void(bool)> ready);
  // The session file was saved: store it as it is now.
  void saved(const CourseKey& key, const std::filesystem::path& session);
  // The course stopped here: store its last save and give the lease up.
  void stopped(const CourseKey& key, const std::filesystem::path& session);
  // Ends the database thread once every call asked for is done.
  void finish();

 private:
  void try_take(const CourseKey& key, const std::filesystem::path& session,
                std::function<void(bool)> ready, LeaseClock give_up);
  bool store(const CourseKey& key, const std::filesystem::path& session);
  void schedule_renewal();
  void renew();
  void lose(const CourseKey& key);

  asio::io_context& io_;
  std::unique_ptr<sql::Connection> db_;
  SessionStore store_;
  std::function<void(const CourseKey&)> lost_;
  Timing timing_;
  asio::thread_pool thread_{1};
  asio::steady_timer renewal_;
  bool finished_ = false;
  // A renewal is asked for and not yet done.
  std::atomic<bool> renewing_{false};
  // Touched on the database thread only: the generation of each course this
  // server holds, as last read or written.
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> held_;
};

}  // namespace server
