// Every learner's session in the database, so that any server can take a
// learner's course on where it was last saved.
//
// A learner's course runs on one server at a time: the server holds a lease
// on it in the database, renews it while the course runs and releases it
// when the course stops. Another server takes it only once it has expired or
// been released. Each save carries the generation the server last read or
// wrote; a save from a server that lost the lease, or of a generation that is
// no longer the stored one, fails and leaves the stored session as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/sql_connection.h"

namespace server {

// Milliseconds since the epoch: the leases' clock. Servers that share a
// database keep their clocks in step (NTP); a lease lasts far longer than
// they drift.
using LeaseClock = std::int64_t;
LeaseClock lease_now();

struct StoredSession {
  std::int64_t generation = 0;  // 0: nothing saved yet
  std::string session_id;       // the session it is (a course started again has a new one)
  std::string bytes;            // the session file as it was saved
};

struct CourseKey {
  std::int64_t learner_id = 0;
  std::string course;
  friend bool operator==(const CourseKey&, const CourseKey&) = default;
};

class SessionStore {
 public:
  // `db` holds the server's schema (Database made it). `holder` names this server among those that
  // share the database, for as long as it runs (a new name at every start); `lease` is how long a
  // lease lasts unless renewed.
  SessionStore(sql::Connection& db, std::string holder, std::chrono::milliseconds lease);

  const std::string& holder() const { return holder_; }

  // Takes the lease of a learner's course: the session as last saved, or
  // nullopt when another server holds an unexpired lease on it. Taking a
  // lease this server holds already renews it.
  std::optional<StoredSession> take(const CourseKey& key, LeaseClock now);
  // Stores the session's bytes when this server holds the lease and the
  // stored generation is `generation`; renews the lease. Returns the new
  // generation, or nullopt when the lease was lost or the generation is
  // stale (nothing stored then).
  std::optional<std::int64_t> save(const CourseKey& key, std::int64_t generation,
                                   std::string_view session_id, std::string_view bytes,
                                   LeaseClock now);
  // Renews every lease this server holds; returns the courses it still holds.
  std::vector<CourseKey> renew(LeaseClock now);
  // Gives the lease up (the session stays stored).
  void release(const CourseKey& key);
  // The stored session, whoever holds the lease (none when never saved).
  std::optional<StoredSession> load(const CourseKey& key);

 private:
  sql::Connection& db_;
  std::string holder_;
  std::chrono::milliseconds lease_;
};

// A holder name for this process: its host, its process id and a random part.
std::string new_holder_name();

}  // namespace server
