#include "server/outbox.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::system_clock;

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::int64_t enqueue(Database& db, const std::string& kind, const std::string& destination,
                     const std::string& body, const std::string& stream) {
  const std::int64_t now = wall_ms();
  const auto rows = db.query(
      "INSERT INTO outbox (kind, destination, stream, body, next_try, created) "
      "VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
      {kind, destination, stream.empty() ? destination : stream, body, now, now});
  return as_int(rows.at(0).at(0));
}

std::chrono::milliseconds retry_wait(const OutboxSettings& settings, std::int64_t attempts) {
  std::chrono::milliseconds wait = settings.first_retry;
  for (std::int64_t i = 1; i < attempts && wait < settings.longest_retry; ++i) wait *= 2;
  return std::min(wait, settings.longest_retry);
}

Outbox::Outbox(const std::string& database, std::string holder, OutboxSettings settings)
    : db_(database), holder_(std::move(holder)), settings_(settings) {}

Outbox::~Outbox() {
  {
    const std::lock_guard hold(lock_);
    ending_ = true;
  }
  stopping_ = true;
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Outbox::add_sender(const std::string& kind, OutboxSender sender) {
  senders_[kind] = std::move(sender);
}

void Outbox::release_leases() {
  db_.query(
      "UPDATE outbox SET lease_expires = 0 WHERE sent = 0 AND refused = 0 AND lease_expires > 0");
}

void Outbox::start() {
  if (senders_.empty() || thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

void Outbox::wake() {
  {
    const std::lock_guard hold(lock_);
    woken_ = true;
  }
  ready_.notify_one();
}

bool Outbox::ending() {
  const std::lock_guard hold(lock_);
  return ending_;
}

std::int64_t Outbox::now_ms() const {
  return wall_ms();
}

int Outbox::round() {
  const std::int64_t now = now_ms();
  // The first message of each stream that is neither sent nor refused, when
  // it is due and no server holds it, the longest due first: read through
  // the index of the messages not sent, so that a round takes no longer for
  // the messages sent before. The outer test is made again on a row
  // another server changed meanwhile, so that only one claim takes it.
  std::string kinds;
  std::vector<Value> parameters{holder_, now + settings_.lease.count()};
  for (const auto& [kind, sender] : senders_) {
    kinds += kinds.empty() ? "?" : ", ?";
    parameters.emplace_back(kind);
  }
  parameters.insert(parameters.end(), {now, now, std::int64_t{settings_.batch}, now});
  const auto claimed = db_.query(
      "UPDATE outbox SET holder = ?, lease_expires = ? WHERE id IN ("
      " SELECT o.id FROM outbox o WHERE o.sent = 0 AND o.refused = 0 AND o.kind IN (" +
          kinds +
          ") AND o.next_try <= ? AND o.lease_expires <= ? AND NOT EXISTS ("
          "  SELECT 1 FROM outbox e WHERE e.stream = o.stream AND e.sent = 0 AND e.refused = 0"
          "  AND e.id < o.id) ORDER BY o.next_try, o.id LIMIT ?)"
          " AND sent = 0 AND refused = 0 AND lease_expires <= ?"
          " RETURNING id, kind, destination, stream, body, attempts",
      parameters);
  std::vector<OutboxMessage> messages;
  for (const Row& row : claimed)
    messages.push_back(OutboxMessage{as_int(row.at(0)), as_text(row.at(1)), as_text(row.at(2)),
                                     as_text(row.at(3)), as_text(row.at(4)), as_int(row.at(5))});
  std::sort(messages.begin(), messages.end(),
            [](const OutboxMessage& a, const OutboxMessage& b) { return a.id < b.id; });
  // A destination that failed a try this round is not tried again in it:
  // its other messages wait as long as the one that failed (a receiver that
  // cannot be reached costs one wait, not one a message), their tries not
  // counted. Once the outbox is ending, what it has not tried is given back
  // at once, for its next start or another server.
  std::map<std::string, std::int64_t> failing;  // destination -> its next try
  int tried = 0;
  for (const OutboxMessage& message : messages) {
    const auto down = failing.find(message.destination);
    if (down != failing.end() || ending()) {
      const std::int64_t next = down != failing.end() ? down->second : 0;
      db_.query(
          "UPDATE outbox SET lease_expires = 0, "
          "next_try = CASE WHEN next_try > ? THEN next_try ELSE ? END WHERE id = ? AND holder = ?",
          {next, next, message.id, holder_});
      continue;
    }
    ++tried;
    Delivery delivery;
    try {
      delivery = senders_.at(message.kind)(message);
    } catch (const std::exception& problem) {
      delivery = Delivery{Delivery::Outcome::later, problem.what()};
    }
    const std::int64_t done = now_ms();
    const std::string what =
        message.kind + " message " + std::to_string(message.id) + " to " + message.destination;
    switch (delivery.outcome) {
      case Delivery::Outcome::delivered:
        db_.query(
            "UPDATE outbox SET sent = ?, lease_expires = 0, attempts = attempts + 1, problem = '' "
            "WHERE id = ? AND holder = ?",
            {done, message.id, holder_});
        if (message.attempts > 0) std::cerr << "course serve: " << what << " delivered\n";
        break;
      case Delivery::Outcome::refused:
        db_.query(
            "UPDATE outbox SET refused = ?, lease_expires = 0, attempts = attempts + 1, "
            "problem = ? WHERE id = ? AND holder = ?",
            {done, delivery.problem, message.id, holder_});
        std::cerr << "course serve: " << what << " refused, not sent again: " << delivery.problem
                  << '\n';
        break;
      case Delivery::Outcome::later: {
        const auto wait = retry_wait(settings_, message.attempts + 1);
        failing[message.destination] = done + wait.count();
        db_.query(
            "UPDATE outbox SET next_try = ?, lease_expires = 0, attempts = attempts + 1, "
            "problem = ? WHERE id = ? AND holder = ?",
            {done + wait.count(), delivery.problem, message.id, holder_});
        std::cerr << "course serve: " << what << " not delivered yet, trying again in "
                  << (wait.count() + 999) / 1000 << " s: " << delivery.problem << '\n';
        break;
      }
    }
  }
  return tried;
}

void Outbox::run() {
  bool told = false;
  for (;;) {
    {
      const std::lock_guard hold(lock_);
      if (ending_) return;
      woken_ = false;
    }
    int tried = 0;
    std::chrono::milliseconds wait = settings_.poll;
    try {
      tried = round();
      if (told) std::cerr << "course serve: the outbox reads the database again\n";
      told = false;
      if (tried == 0) {
        // Sleep until the next retry comes due, or the next look.
        const auto next = db_.query(
            "SELECT MIN(next_try) FROM outbox WHERE sent = 0 AND refused = 0 AND next_try > ?",
            {now_ms()});
        if (!next.empty() && std::holds_alternative<std::int64_t>(next.front().at(0)))
          wait = std::clamp(std::chrono::milliseconds(as_int(next.front().at(0)) - now_ms()),
                            std::chrono::milliseconds(1), settings_.poll);
      }
    } catch (const DatabaseError& problem) {
      if (!told)
        std::cerr << "course serve: the outbox cannot read the database: " << problem.what()
                  << '\n';
      told = true;
    }
    std::unique_lock hold(lock_);
    if (tried > 0 && !ending_) continue;
    ready_.wait_for(hold, wait, [this] { return ending_ || woken_; });
  }
}

}  // namespace server
