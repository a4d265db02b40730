// Messages the server owes to other systems (a learning record store, a
// platform's grade book), kept in the database until they are delivered.
// A message is written in the same transaction as the change it reports, so
// a change is never recorded without its message nor a message sent for a
// change that was rolled back. A thread of the server's own sends what is
// due through the sender registered for the message's kind, marks it sent,
// and tries a message that could not be delivered again later, waiting
// longer each time up to a limit. Messages of one stream (a learner's course,
// say) go out one after the other in the order they were written, a later
// one only once the one before it was delivered or refused.
//
// Several servers on one PostgreSQL database share the table: a server
// claims a message for a lease before it sends it, so no two send it at
// once. A server that stops between sending and marking leaves the message
// to be sent again when its lease ends: each kind's receiver is given a
// message the same way each time (an xAPI statement keeps its id, a score
// its timestamp), so that it can take a repeat as the one it already has.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/database.h"

namespace server {

// A message as the sender of its kind is given it.
struct OutboxMessage {
  std::int64_t id = 0;
  std::string kind;           // which sender sends it: "xapi", "score", ...
  std::string destination;    // where the sender sends it (a URL, a platform's name)
  std::string stream;         // messages of one stream are sent in order
  std::string body;           // what is sent, as the sender takes it
  std::int64_t attempts = 0;  // tries made before this one
};

// What a sender made of one try.
struct Delivery {
  enum class Outcome {
    delivered,  // the receiver has it: marked sent
    later,      // the receiver could not be reached or was busy: tried again later
    refused,    // the receiver will never take it: marked refused, the stream goes on
  };
  Outcome outcome = Outcome::delivered;
  std::string problem;  // why, for later and refused (never a secret)
};

using OutboxSender = std::function<Delivery(const OutboxMessage&)>;

// Adds a message to the outbox on the caller's connection: inside the
// caller's transaction when one is open. An empty stream is the destination.
// Returns the message's id.
std::int64_t enqueue(Database& db, const std::string& kind, const std::string& destination,
                     const std::string& body, const std::string& stream = {});

struct OutboxSettings {
  // The wait before the second try; each try after it waits twice as long
  // as the one before, up to longest_retry.
  std::chrono::milliseconds first_retry{2000};
  std::chrono::milliseconds longest_retry{std::chrono::minutes(10)};
  // How long a server holds a message it claimed before another may send it.
  std::chrono::milliseconds lease{std::chrono::minutes(2)};
  // How often the table is read for messages other servers wrote, or whose
  // retry came due, when nothing wakes the sender sooner.
  std::chrono::milliseconds poll{1000};
  // Messages claimed at once (each of its own stream).
  int batch = 32;
};

// The wait after a message's `attempts`-th failed try.
std::chrono::milliseconds retry_wait(const OutboxSettings& settings, std::int64_t attempts);

class Outbox {
 public:
  // Opens a connection of its own to `database`; `holder` names this server
  // in the leases it takes (unique among the servers that share the
  // database).
  Outbox(const std::string& database, std::string holder, OutboxSettings settings = {});
  // Finishes the try in progress, then ends; what is not sent stays, and
  // what it claimed and did not try is given back at once.
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Registers the sender of a kind; messages of a kind no sender is
  // registered for wait. Call before start().
  void add_sender(const std::string& kind, OutboxSender sender);
  // Gives up the leases every server holds: for a database only this server
  // uses (an SQLite file its state folder's lock keeps to it), where a lease
  // left is one of this server's before it stopped. Call before start().
  void release_leases();
  // Starts the sending thread.
  void start();
  // Tells the thread that a message was added: it reads the table now.
  void wake();
  // True once the outbox is ending: a sender that waits on its receiver
  // gives up its try when it sees it.
  const std::atomic<bool>& stopping() const { return stopping_; }

 private:
  void run();
  // Claims and sends one round of due messages; returns how many it sent or
  // tried.
  int round();
  std::int64_t now_ms() const;
  bool ending();

  Database db_;
  std::string holder_;
  OutboxSettings settings_;
  std::map<std::string, OutboxSender> senders_;
  std::mutex lock_;
  std::condition_variable ready_;
  bool woken_ = false;
  bool ending_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace server
