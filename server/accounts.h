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

  void add(std::string_view name, std::string_view password, bool trainer);
  // An account whose password nobody knows yet: it signs in only through a
  // one-time link (new_link) that sets its password.
  Learner add_invited(std::string_view name, bool trainer);
  // The account's groups become these (call it inside a transaction of the
  // caller's to make the account and its groups at once).
  void set_membership(std::int64_t learner_id, const Membership& membership);
  Membership membership(std::int64_t learner_id);
  void remove(std::string_view name);
  void set_password(std::string_view name, std::string_view password);
  std::vector<Learner> list();
  std::optional<Learner> find(std::int64_t id);

  // The outcome of a sign-in: the learner, or how long the name must wait
  // before it may try again (zero after a plain wrong password).
  struct SignIn {
    std::optional<Learner> learner;
    std::chrono::seconds retry_after{0};
  };
  SignIn sign_in(std::string_view name, std::string_view password, std::int64_t now);

  // A new random token for the learner (returned once, kept as a hash).
  std::string new_token(std::int64_t learner_id, std::int64_t now, std::int64_t lifetime);
  std::optional<Learner> token_learner(std::string_view token, std::int64_t now);
  void revoke(std::string_view token);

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

// Passwords shorter than this are refused.
inline constexpr std::size_t minimum_password_length = 8;

}  // namespace server
