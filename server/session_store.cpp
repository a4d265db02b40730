/*
 * Carries out each lease or save operation as a single SQL statement whose WHERE clause holds the
 * condition, so the database decides it, and for a take or save an empty result means refused. The
 * generation that take returns goes into the next save, which returns the one for the save after.
 * Callers pass in the time, and the object keeps no list of its leases.
 */
#include "server/session_store.h"

#include <sodium.h>
#include <unistd.h>

#include <array>

namespace server {

namespace {

// Expects generation, session_id and bytes in that order, as both take and load ask for them; a
// NULL column reads as 0 or an empty string.
StoredSession stored(const std::vector<sql::Field>& row) {
  return StoredSession{sql::integer(row.at(0)), sql::text(row.at(1)), sql::text(row.at(2))};
}

}  // namespace

LeaseClock lease_now() {
  // Wall clock time, because the expiry is stored and compared by other processes, where a steady
  // clock's reading would mean nothing.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string new_holder_name() {
  std::array<char, 256> host{};
  // The byte held back keeps a cut-off host name terminated.
  if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
  std::array<unsigned char, 6> random{};
  randombytes_buf(random.data(), random.size());
  std::array<char, 2 * 6 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  return std::string(host.data()) + "/" + std::to_string(getpid()) + "/" + hex.data();
}

SessionStore::SessionStore(sql::Connection& db, std::string holder, std::chrono::milliseconds lease)
    : db_(db), holder_(std::move(holder)), lease_(lease) {}

std::optional<StoredSession> SessionStore::take(const CourseKey& key, LeaseClock now) {
  // One statement, so that two servers taking the same course at once
  // cannot both win: the row is made, or updated only where the lease is
  // this server's, released or expired.
  const sql::Result rows = db_.query(
      "INSERT INTO stored_session (learner_id, course, holder, lease_expires) VALUES (?, ?, ?, ?)\n"
      "ON CONFLICT (learner_id, course) DO UPDATE\n"
      "  SET holder = excluded.holder, lease_expires = excluded.lease_expires\n"
      "  WHERE stored_session.holder = excluded.holder OR stored_session.holder = ''\n"
      "     OR stored_session.lease_expires <= ?\n"
      "RETURNING generation, session_id, bytes",
      {key.learner_id, key.course, holder_, now + lease_.count(), now});
  // With a 3000 ms lease taken at 1000 the row expires at 4000: another holder asking at 3999 gets
  // no row, at 4000 it gets the course.
  if (rows.empty()) return std::nullopt;
  return stored(rows.front());
}

std::optional<std::int64_t> SessionStore::save(const CourseKey& key, std::int64_t generation,
                                               std::string_view session_id, std::string_view bytes,
                                               LeaseClock now) {
  // Expiry is not checked here: a holder whose lease ran out can still save until another takes
  // the course.
  const sql::Result rows = db_.query(
      "UPDATE stored_session SET bytes = ?, session_id = ?, generation = generation + 1,\n"
      "  lease_expires = ?\n"
      "WHERE learner_id = ? AND course = ? AND holder = ? AND generation = ?\n"
      "RETURNING generation",
      {sql::Blob{std::string(bytes)}, std::string(session_id), now + lease_.count(), key.learner_id,
       key.course, holder_, generation});
  if (rows.empty()) return std::nullopt;
  return sql::integer(rows.front().at(0));
}

std::vector<CourseKey> SessionStore::renew(LeaseClock now) {
  // Matches by holder alone, so a lease that expired but was not taken is revived too.
  const sql::Result rows = db_.query(
      "UPDATE stored_session SET lease_expires = ? WHERE holder = ? RETURNING learner_id, course",
      {now + lease_.count(), holder_});
  std::vector<CourseKey> held;
  for (const auto& row : rows) held.push_back({sql::integer(row.at(0)), sql::text(row.at(1))});
  return held;
}

void SessionStore::release(const CourseKey& key) {
  // The holder condition keeps a late release from ending another server's lease.
  db_.query(
      "UPDATE stored_session SET holder = '', lease_expires = 0\n"
      "WHERE learner_id = ? AND course = ? AND holder = ?",
      {key.learner_id, key.course, holder_});
}

std::optional<StoredSession> SessionStore::load(const CourseKey& key) {
  const sql::Result rows = db_.query(
      "SELECT generation, session_id, bytes FROM stored_session WHERE learner_id = ? AND course = "
      "?",
      {key.learner_id, key.course});
  // A row that take made but no save has reached has generation 0 and counts as none here, though
  // take itself returns it.
  if (rows.empty() || sql::integer(rows.front().at(0)) == 0) return std::nullopt;
  return stored(rows.front());
}

}  // namespace server
