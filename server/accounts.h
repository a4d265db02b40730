// Learners' accounts: names, Argon2id password hashes, trainers, sign-in
// tokens and the slowing down of repeated failed sign-ins. Nothing secret is
// kept in the clear: passwords only as Argon2id hashes, tokens only as hashes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/database.h"

namespace server {

struct Learner {
  std::int64_t id = 0;
  std::string name;
  bool trainer = false;
};

// Whom an account belongs with: its groups and, for a trainer, whether they
// see the learners of every group.
struct Membership {
  std::vector<std::string> groups;  // sorted
  bool all_groups = false;
};

// A trainer sees the learners who share a group with them, every learner
// with all_groups, and, without groups, the learners without a group (a
// server that uses no groups shows every learner to every trainer).
bool trainer_sees(const Membership& trainer, const Membership& learner);

class AccountError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A learner name: 1-64 letters, digits, ".", "_", "-" or "@", not starting
// with "." or "-". The reason when it is not one, else "".
std::string name_problem(std::string_view name);
// A group name: 1-64 characters, none of them a control character. The
// reason when it is not one, else "".
std::string group_problem(std::string_view group);

class Accounts {
 public:
  explicit Accounts(Database& db) : db_(db) {}

  // Adds an account; its id is above every id given before and above
  // `ids_used`, the highest id the state folder has files for.
  std::int64_t add(std::string_view name, std::string_view password, bool trainer,
                   std::int64_t ids_used = 0);
  // An account whose password nobody knows yet: it signs in only through a
  // one-time link (new_link) that sets its password. Its id is given as add's.
  Learner add_invited(std::string_view name, bool trainer, std::int64_t ids_used = 0);
  // The account's groups become these (call it inside a transaction of the
  // caller's to make the account and its groups at once).
  void set_membership(std::int64_t learner_id, const Membership& membership);
  Membership membership(std::int64_t learner_id);
  // Removes the account, its sign-ins and its progress; returns its id.
  std::int64_t remove(std::string_view name);
  void set_password(std::string_view name, std::string_view password);
  std::vector<Learner> list();
  std::optional<Learner> find(std::int64_t id);

  // The outcome of a sign-in: the learner, or how long the name must wait
  // before it may try again from that address (zero after a plain wrong
  // password).
  struct SignIn {
    std::optional<Learner> learner;
    std::chrono::seconds retry_after{0};
  };
  // Failed tries slow down the name from the client's address only, so that
  // tries from elsewhere never lock a learner out of their own machine. A
  // try counts as failed before its hash is checked, so that tries at once
  // each see those before them.
  SignIn sign_in(std::string_view name, std::string_view password, std::string_view address,
                 std::int64_t now);

  // A new random token for the learner (returned once, kept as a hash).
  std::string new_token(std::int64_t learner_id, std::int64_t now, std::int64_t lifetime);
  std::optional<Learner> token_learner(std::string_view token, std::int64_t now);
  void revoke(std::string_view token);
  // Why the learner's token signs no one in any more, in the learner's
  // words, or "" while it does.
  std::string token_ended(std::string_view token, std::int64_t learner_id, std::int64_t now);

  // A one-time sign-in link's token for the learner (returned once, kept as
  // a hash); any link the learner had before stops working.
  std::string new_link(std::int64_t learner_id, std::int64_t now, std::int64_t lifetime);
  // The learner of a link that is neither used nor expired.
  std::optional<Learner> link_learner(std::string_view token, std::int64_t now);
  // Sets the password of the link's learner and uses the link up: true when
  // the link was good (a second use, or an expired link, changes nothing).
  std::optional<Learner> use_link(std::string_view token, std::string_view password,
                                  std::int64_t now);

 private:
  const std::string& decoy_hash();
  Database& db_;
  std::string decoy_;
};

// Passwords shorter or longer than these are refused, by `course learner`
// and by the sign-in alike.
inline constexpr std::size_t minimum_password_length = 8;
inline constexpr std::size_t maximum_password_length = 1024;

// The failed sign-ins of one name from one address: the first few are free,
// then each waits twice as long as the one before, up to five minutes.
inline constexpr std::int64_t free_failures = 3;
inline constexpr std::int64_t longest_wait = 300;
std::int64_t wait_after(std::int64_t failures);
// A name's failures are forgotten after an hour without one; the table
// keeps at most this many rows (the oldest go first).
inline constexpr std::int64_t failures_kept_for = 3600;
inline constexpr std::int64_t failure_rows_kept = 10000;

}  // namespace server
