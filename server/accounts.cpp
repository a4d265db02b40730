/*
 * Keeps learner accounts in a database: their passwords, groups, sign-in tokens and one-time
 * links. An account gets its password through add(), or later through a link made by new_link()
 * and spent by use_link(). sign_in() checks a password and counts failures per name and address;
 * new_token() then makes a token, which token_learner() turns back into a learner. Passwords and
 * tokens are stored as hashes, so a plain token can be handed out just once, when it is made.
 * Ended tokens stay for a while as marked rows, from which token_ended() tells the reason.
 */
#include "server/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace server {

namespace {

void need_sodium() {
  if (sodium_init() < 0) throw AccountError("the crypto library cannot start");
}

// The result holds the algorithm, its limits, a random salt and the hash, so verifying needs
// nothing else, and one password hashed twice gives two different texts. Both length limits count
// bytes. Callers hash outside their transactions, because this is slow.
std::string hash_password(std::string_view password) {
  need_sodium();
  if (password.size() < minimum_password_length)
    throw AccountError("a password needs at least " + std::to_string(minimum_password_length) +
                       " characters");
  if (password.size() > maximum_password_length)
    throw AccountError("a password has at most " + std::to_string(maximum_password_length) +
                       " bytes");
  std::array<char, crypto_pwhash_STRBYTES> hash{};
  // Argon2id with the library's interactive limits: a sign-in costs tens of
  // milliseconds and 64 MiB once, not per request.
  if (crypto_pwhash_str_alg(hash.data(), password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw AccountError("not enough memory to hash the password");
  return std::string(hash.data());
}

// Tokens are kept as their hash: a copy of the database signs nobody in.
std::string token_hash(std::string_view token) {
  // With no key and no salt, one token gives the same 64 hex digits each time, so a query can find
  // its row. A fast hash is enough, because tokens are 32 random bytes and cannot be guessed as a
  // password can.
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  std::array<char, crypto_generichash_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data());
}

// The query has to select id, name and trainer first, in this order; further columns may follow,
// as in sign_in().
Learner learner_of(const Row& row) {
  return Learner{as_int(row.at(0)), as_text(row.at(1)), as_int(row.at(2)) != 0};
}

// The password hash of an account made for a one-time link: no password
// verifies against it.
constexpr std::string_view invited_hash = "!invited";

std::string random_hex(std::size_t bytes) {
  need_sodium();
  std::vector<unsigned char> random(bytes);
  randombytes_buf(random.data(), random.size());
  std::vector<char> hex(bytes * 2 + 1);
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  return std::string(hex.data());
}

}  // namespace

bool trainer_sees(const Membership& trainer, const Membership& learner) {
  if (trainer.all_groups) return true;
  if (trainer.groups.empty()) return learner.groups.empty();
  for (const std::string& group : learner.groups)
    if (std::binary_search(trainer.groups.begin(), trainer.groups.end(), group)) return true;
  return false;
}

std::string group_problem(std::string_view group) {
  if (group.empty() || group.size() > 64) return "a group name has 1 to 64 characters";
  // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there and
  // count as control characters.
  for (const char c : group)
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      return "a group name has no control characters";
  return "";
}

// Gives seconds to wait after the last failure: 1 when failures reaches free_failures, then
// doubling, so 8 at three more, unless longest_wait is lower. The bound of 9 doublings, or 512,
// keeps a long row of failures from shifting past the width of the integer.
std::int64_t wait_after(std::int64_t failures) {
  if (failures < free_failures) return 0;
  const std::int64_t doublings = std::min<std::int64_t>(failures - free_failures, 9);
  return std::min<std::int64_t>(std::int64_t{1} << doublings, longest_wait);
}

std::string name_problem(std::string_view name) {
  if (name.empty() || name.size() > 64) return "a learner name has 1 to 64 characters";
  if (name.front() == '.' || name.front() == '-')
    return "a learner name does not start with \".\" or \"-\"";
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '@';
    if (!ok) return "a learner name has only letters, digits, \".\", \"_\", \"-\" and \"@\"";
  }
  return "";
}

std::int64_t Accounts::add(std::string_view name, std::string_view password, bool trainer,
                           std::int64_t ids_used) {
  if (const std::string problem = name_problem(name); !problem.empty()) throw AccountError(problem);
  const std::string hash = hash_password(password);
  std::int64_t id = 0;
  // The look for the name and the insert belong in one transaction, or another writer could take
  // the name between them.
  db_.transaction([&] {
    if (!db_.query("SELECT id FROM learner WHERE name = ?", {std::string(name)}).empty())
      throw AccountError("there is a learner " + std::string(name) + " already");
    // The id after every one given so far (the table's sequence remembers
    // removed ones) and after every one the state folder has files of.
    const auto rows =
        db_.query("INSERT INTO learner (id, name, password_hash, trainer, created) VALUES (" +
                      std::string(db_.new_learner_id()) + ", ?, ?, ?, ?) RETURNING id",
                  {ids_used, std::string(name), hash, std::int64_t{trainer ? 1 : 0},
                   static_cast<std::int64_t>(time(nullptr))});
    // RETURNING gives one row with the new id. ids_used is bound first because its placeholder is
    // inside the text of new_learner_id(), ahead of the others.
    id = as_int(rows.at(0).at(0));
    db_.learner_id_given(id);
  });
  return id;
}

// The account cannot sign in with a password until use_link() or set_password() gives it one.
Learner Accounts::add_invited(std::string_view name, bool trainer, std::int64_t ids_used) {
  // No password hash: no password signs the account in, only its link,
  // which sets the learner's own. (Hashing a random one would cost each of
  // hundreds of learners of an import a fraction of a second.)
  if (const std::string problem = name_problem(name); !problem.empty()) throw AccountError(problem);
  std::int64_t id = 0;
  db_.transaction([&] {
    if (!db_.query("SELECT id FROM learner WHERE name = ?", {std::string(name)}).empty())
      throw AccountError("there is a learner " + std::string(name) + " already");
    // Ids are never given again, as for add().
    const auto rows =
        db_.query("INSERT INTO learner (id, name, password_hash, trainer, created) VALUES (" +
                      std::string(db_.new_learner_id()) + ", ?, ?, ?, ?) RETURNING id",
                  {ids_used, std::string(name), std::string(invited_hash),
                   std::int64_t{trainer ? 1 : 0}, static_cast<std::int64_t>(time(nullptr))});
    id = as_int(rows.at(0).at(0));
    db_.learner_id_given(id);
  });
  return Learner{id, std::string(name), trainer};
}

// Replaces the whole membership, so groups not named in the new one are gone. A group listed twice
// does not fail the insert.
void Accounts::set_membership(std::int64_t learner_id, const Membership& membership) {
  db_.query("DELETE FROM learner_group WHERE learner_id = ?", {learner_id});
  for (const std::string& group : membership.groups)
    db_.query("INSERT INTO learner_group (learner_id, name) VALUES (?, ?) ON CONFLICT DO NOTHING",
              {learner_id, group});
  db_.query("UPDATE learner SET all_groups = ? WHERE id = ?",
            {std::int64_t{membership.all_groups ? 1 : 0}, learner_id});
}

// The groups come out ordered by name, which trainer_sees() needs for its binary search. An
// unknown id gives no groups and all_groups false.
Membership Accounts::membership(std::int64_t learner_id) {
  Membership membership;
  for (const Row& row :
       db_.query("SELECT name FROM learner_group WHERE learner_id = ? ORDER BY name", {learner_id}))
    membership.groups.push_back(as_text(row.at(0)));
  const auto all = db_.query("SELECT all_groups FROM learner WHERE id = ?", {learner_id});
  membership.all_groups = !all.empty() && as_int(all[0][0]) != 0;
  return membership;
}

std::int64_t Accounts::remove(std::string_view name) {
  const auto rows =
      db_.query("DELETE FROM learner WHERE name = ? RETURNING id", {std::string(name)});
  if (rows.empty()) throw AccountError("there is no learner " + std::string(name));
  return as_int(rows[0][0]);
}

void Accounts::set_password(std::string_view name, std::string_view password) {
  // A password of a wrong length throws here, before anything is changed.
  const std::string hash = hash_password(password);
  db_.transaction([&] {
    if (db_.query("UPDATE learner SET password_hash = ? WHERE name = ? RETURNING id",
                  {hash, std::string(name)})
            .empty())
      throw AccountError("there is no learner " + std::string(name));
    // A new password signs out every browser of the old one.
    db_.query(
        "UPDATE signin_token SET ended = 'password', ended_at = ? WHERE ended IS NULL AND "
        "learner_id IN (SELECT id FROM learner WHERE name = ?)",
        {static_cast<std::int64_t>(time(nullptr)), std::string(name)});
  });
}

std::vector<Learner> Accounts::list() {
  std::vector<Learner> learners;
  for (const Row& row : db_.query("SELECT id, name, trainer FROM learner ORDER BY name"))
    learners.push_back(learner_of(row));
  return learners;
}

std::optional<Learner> Accounts::find(std::int64_t id) {
  const auto rows = db_.query("SELECT id, name, trainer FROM learner WHERE id = ?", {id});
  if (rows.empty()) return std::nullopt;
  return learner_of(rows.front());
}

// The transaction turns away an attempt that comes too early, or else counts it as a failure
// before the password is checked. The slow hash check follows outside the transaction, and success
// deletes the count. Because counting comes first, many attempts sent at once cannot all get
// through before one of them is counted.
Accounts::SignIn Accounts::sign_in(std::string_view name, std::string_view password,
                                   std::string_view address, std::int64_t now) {
  need_sodium();
  const std::string key(name.substr(0, 64));
  const std::string from(address);
  std::optional<SignIn> waiting;
  std::vector<Row> rows;
  db_.transaction([&] {
    const auto failed =
        db_.query("SELECT failures, last_failure FROM failed_signin WHERE name = ? AND address = ?",
                  {key, from});
    if (!failed.empty()) {
      // With a wait of 8 seconds and the last failure at 1000, until is 1008: a try at 1003 is
      // told 5 seconds, and one at 1008 goes ahead.
      const std::int64_t until = as_int(failed[0][1]) + wait_after(as_int(failed[0][0]));
      if (now < until) {
        // This attempt is not counted, so trying early does not lengthen the wait.
        waiting = SignIn{std::nullopt, std::chrono::seconds(until - now)};
        return;
      }
    }
    db_.query(
        "INSERT INTO failed_signin (name, address, failures, last_failure) VALUES (?, ?, 1, ?) "
        "ON CONFLICT (name, address) DO UPDATE SET failures = failed_signin.failures + 1, "
        "last_failure = "
        "excluded.last_failure",
        {key, from, now});
    db_.query("DELETE FROM failed_signin WHERE last_failure < ?", {now - failures_kept_for});
    // Bounds the table. Sorted newest first, OFFSET skips the rows to keep and the huge LIMIT
    // takes the rest: with 3 to keep out of 5, the 2 oldest go.
    db_.query(
        "DELETE FROM failed_signin WHERE (name, address) IN (SELECT name, address FROM "
        "failed_signin ORDER BY last_failure DESC LIMIT ? OFFSET ?)",
        {std::numeric_limits<std::int64_t>::max(), failure_rows_kept});
    rows = db_.query("SELECT id, name, trainer, password_hash FROM learner WHERE name = ?", {key});
  });
  if (waiting) return *waiting;
  // An unknown name, or an account whose link has not set its password yet,
  // costs the same hash check as a known one, so the time of the answer does
  // not tell which names exist.
  const bool has_password = !rows.empty() && as_text(rows[0][3]) != invited_hash;
  const std::string hash = has_password ? as_text(rows[0][3]) : decoy_hash();
  // The verification stands left of &&, so it runs even when has_password is false. The other
  // order would skip it and answer sooner for an unknown name.
  const bool good =
      crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0 && has_password;
  if (!good) return SignIn{};
  db_.query("DELETE FROM failed_signin WHERE name = ? AND address = ?", {key, from});
  return SignIn{learner_of(rows[0]), std::chrono::seconds(0)};
}

// Made on first need by hash_password(), so checking against it costs as much as against a real
// hash. If hashing throws, call_once lets the next call try again.
const std::string& Accounts::decoy_hash() {
  std::call_once(decoy_made_, [this] {
    std::array<unsigned char, 16> random{};
    randombytes_buf(random.data(), random.size());
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    decoy_ = hash_password(hex.data());
  });
  return decoy_;
}

// With now 1000 and a lifetime of 600 the token expires at 1600: it is good at 1599 and no longer
// at 1600. An ended token keeps its row for at least 3600 seconds, so that token_ended() can name
// the reason.
std::string Accounts::new_token(std::int64_t learner_id, std::int64_t now, std::int64_t lifetime) {
  const std::string token = random_hex(32);
  // Tokens that ended a while ago: the open pages have been told by now.
  db_.query("DELETE FROM signin_token WHERE expires <= ? OR (ended IS NOT NULL AND ended_at < ?)",
            {now, now - 3600});
  db_.query("INSERT INTO signin_token (token_hash, learner_id, expires) VALUES (?, ?, ?)",
            {token_hash(token), learner_id, now + lifetime});
  return token;
}

// The learner is read anew at each call, so a removed account or a changed trainer mark shows at
// once.
std::optional<Learner> Accounts::token_learner(std::string_view token, std::int64_t now) {
  if (token.size() != 64) return std::nullopt;
  const auto rows = db_.query(
      "SELECT learner.id, learner.name, learner.trainer FROM signin_token "
      "JOIN learner ON learner.id = signin_token.learner_id "
      "WHERE signin_token.token_hash = ? AND signin_token.expires > ? AND "
      "signin_token.ended IS NULL",
      {token_hash(token), now});
  if (rows.empty()) return std::nullopt;
  return learner_of(rows.front());
}

void Accounts::revoke(std::string_view token) {
  db_.query("UPDATE signin_token SET ended = 'signout', ended_at = ? WHERE token_hash = ?",
            {static_cast<std::int64_t>(time(nullptr)), token_hash(token)});
}

// Gives an empty text for a token that is still good. Where several reasons apply, the order of
// the tests decides: a removed account comes first and expiry last.
std::string Accounts::token_ended(std::string_view token, std::int64_t learner_id,
                                  std::int64_t now) {
  // The single row of (SELECT 1) gives a result even when the token has no row, with NULL for
  // ended and expires, so the learner count can be read either way.
  const auto rows = db_.query(
      "SELECT (SELECT COUNT(*) FROM learner WHERE id = ?), ended, expires FROM "
      "(SELECT 1) LEFT JOIN signin_token ON token_hash = ?",
      {learner_id, token_hash(token)});
  if (as_int(rows.at(0).at(0)) == 0) return "Your account was removed.";
  const std::string ended = as_text(rows[0][1]);
  if (ended == "password") return "Signed out: your password was changed. Sign in again to go on.";
  // A NULL expiry means the token has no row, for example because new_token() cleared it; that is
  // reported like a sign-out.
  if (!ended.empty() || std::holds_alternative<std::monostate>(rows[0][2]))
    return "Signed out in another page. Sign in again to go on.";
  if (as_int(rows[0][2]) <= now) return "Your sign-in has expired. Sign in again to go on.";
  return "";
}

// Link tokens have the form of sign-in tokens but their own table, so neither kind is accepted in
// place of the other.
std::string Accounts::new_link(std::int64_t learner_id, std::int64_t now, std::int64_t lifetime) {
  const std::string token = random_hex(32);
  // The learner's old link goes first: a link that was never given out
  // stops working as soon as a new one is made.
  db_.query("DELETE FROM signin_link WHERE learner_id = ? OR expires <= ?", {learner_id, now});
  db_.query("INSERT INTO signin_link (token_hash, learner_id, expires) VALUES (?, ?, ?)",
            {token_hash(token), learner_id, now + lifetime});
  return token;
}

// Looks the link up without spending it; use_link() does that.
std::optional<Learner> Accounts::link_learner(std::string_view token, std::int64_t now) {
  if (token.size() != 64) return std::nullopt;
  const auto rows = db_.query(
      "SELECT learner.id, learner.name, learner.trainer FROM signin_link "
      "JOIN learner ON learner.id = signin_link.learner_id "
      "WHERE signin_link.token_hash = ? AND signin_link.expires > ?",
      {token_hash(token), now});
  if (rows.empty()) return std::nullopt;
  return learner_of(rows.front());
}

// Sets the password but makes no sign-in token; the caller gets that from new_token().
std::optional<Learner> Accounts::use_link(std::string_view token, std::string_view password,
                                          std::int64_t now) {
  if (token.size() != 64) return std::nullopt;
  // Comes before the link is deleted, so after a password of a wrong length the link still works.
  const std::string hash = hash_password(password);
  std::optional<Learner> learner;
  db_.transaction([&] {
    // Deleting the link is what uses it: of two uses at once, one finds it.
    const auto rows = db_.query(
        "DELETE FROM signin_link WHERE token_hash = ? AND expires > ? RETURNING learner_id",
        {token_hash(token), now});
    // Leaves learner empty, so an unknown, used or expired link gives nullopt.
    if (rows.empty()) return;
    const std::int64_t id = as_int(rows[0][0]);
    db_.query("UPDATE learner SET password_hash = ? WHERE id = ?", {hash, id});
    // A new password signs out every browser of the old one.
    db_.query(
        "UPDATE signin_token SET ended = 'password', ended_at = ? WHERE ended IS NULL AND "
        "learner_id = ?",
        {now, id});
    learner = find(id);
  });
  return learner;
}

}  // namespace server
