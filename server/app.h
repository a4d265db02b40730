// What every request of the course server shares: the options, the database
// with the accounts, the state folder and the courses.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts.h"
#include "server/config.h"
#include "server/database.h"
#include "server/lti_keys.h"
#include "server/outbox.h"
#include "server/sign_in_limiter.h"
#include "server/state.h"

namespace server {

struct Options {
  std::string address = "127.0.0.1";
  unsigned short port = 8080;
  std::filesystem::path courses;
  std::filesystem::path state;
  std::string database;  // postgresql://... shared by several servers; "" for STATE/course.db
  bool secure_cookies = false;           // behind a TLS proxy: cookies only over https
  std::filesystem::path course_command;  // the `course` that plays a learner's course
  // scheme://host[:port] of the server's pages as browsers see them, behind
  // a proxy; "" to take the request's Host (https with secure_cookies).
  std::string public_origin;
  // The address of a reverse proxy whose X-Forwarded-For names the client
  // (its last entry); "" when no proxy is trusted.
  std::string trusted_proxy;
  std::int64_t token_lifetime = 12 * 3600;
  std::size_t max_players = 1000;          // courses played at once
  std::vector<LtiPlatform> lti_platforms;  // the learning platforms that launch courses
  int hash_threads = 2;                    // sign-ins hashed at once
  std::size_t hash_queue = 32;             // sign-ins waiting for a hash at most
  int worker_threads = 2;                  // other requests that read the database
  int connection_threads = 4;              // accept, read and answer the connections
  // The learning record store the learners' statements go to; none: no
  // statements are made.
  std::optional<XapiConfig> xapi;
  OutboxSettings outbox;  // how messages to other systems are tried again
};

// A learner's place in one course, as the database keeps it.
struct Progress {
  std::string course;
  std::string session_id;
  std::string step;
  std::string results = "{}";  // JSON object: the status entries the course names as results
  std::string report;          // path of the report PDF, "" before there is one
  bool finished = false;
  std::int64_t updated = 0;  // last seen: when the course last handed over
  int step_number = 0;       // the step reached, from 1; 0 before the course begins
  int steps = 0;             // the course's steps (0: a course the controller does not drive)
  std::int64_t started = 0;  // when the learner first opened the course
  std::int64_t seconds = 0;  // time spent with the course open
  std::string problem;       // why the course stopped the last time it did not end, or ""
};

// Every course of the learner's, by course name.
std::vector<Progress> progress_of_learner(Database& db, std::int64_t learner_id);

// The learner's progress in the course, made (with a new session id) on
// first use, and its saving, on a connection of the caller's.
Progress progress_in(Database& db, std::int64_t learner_id, const Course& course);
void save_progress_in(Database& db, std::int64_t learner_id, const Progress& p);
// Adds the seconds the learner spent with the course open.
void add_time_in(Database& db, std::int64_t learner_id, const std::string& course,
                 std::int64_t seconds);

class App {
 public:
  explicit App(Options options);

  const Options& options() const { return *options_now_.load(); }
  Accounts& accounts() { return accounts_; }
  // The accounts on a connection of the sign-ins' own, so that their writes
  // (a failed try, a new token) never hold up the pages' reads.
  Accounts& sign_in_accounts() { return sign_in_accounts_; }
  SignInLimiter& limiter() { return limiter_; }
  // The tool's own key and the learning platforms' keys.
  LtiKeys& lti_keys() const { return lti_keys_; }
  Database& db() { return db_; }
  const StateFolder& state() const { return state_; }
  const std::vector<Course>& courses() const { return *courses_now_.load(); }
  // Takes new settings and finds the courses again (the state folder stays):
  // a request that holds the old ones keeps them whole, so nothing that
  // runs is dropped. Called on one thread at a time.
  void reload(Options options);
  // The database as --database names it: the state folder's course.db, or a
  // postgresql://... URI (for the connections of the server's own threads).
  std::string database() const {
    return options_.database.empty() ? state_.database().string() : options_.database;
  }

  // The learner's progress in the course, made (with a new session id) on
  // first use.
  Progress progress(std::int64_t learner_id, const Course& course);
  std::vector<Progress> all_progress(std::int64_t learner_id);
  void save_progress(std::int64_t learner_id, const Progress& progress);
  // Time the learner spent with the course open, added up.
  void add_time(std::int64_t learner_id, const std::string& course, std::int64_t seconds);
  std::filesystem::path session_file(std::int64_t learner_id, const Progress& progress) const;
  // The course begins again for the learner in a new session; the old
  // session stays in the learner's folder as it was. `forget` also drops
  // when the course began and the time spent; else they stay.
  void start_again(std::int64_t learner_id, const std::string& course, bool forget);

 private:
  Options options_;
  StateFolder state_;
  Database db_;
  Accounts accounts_;
  Database sign_in_db_;
  Accounts sign_in_accounts_;
  SignInLimiter limiter_;
  mutable LtiKeys lti_keys_;
  std::vector<Course> courses_;
  // Every reload's settings and courses, kept while the server runs (a
  // reload is rare and small), and the ones in force.
  std::list<Options> later_options_;
  std::list<std::vector<Course>> later_courses_;
  std::atomic<const Options*> options_now_{&options_};
  std::atomic<const std::vector<Course>*> courses_now_{&courses_};
};

}  // namespace server
