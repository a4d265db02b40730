#include "server/database.h"

#include <array>

#include "server/sql_connection.h"

namespace server {

namespace {

// The schema, one step a version: a database at version N runs the steps
// after N, each in its own transaction, and records the new version.
constexpr std::array<std::string_view, 7> migrations{
    R"(CREATE TABLE learner (
         id INTEGER PRIMARY KEY,
         name TEXT NOT NULL UNIQUE,
         password_hash TEXT NOT NULL,
         trainer INTEGER NOT NULL DEFAULT 0,
         created INTEGER NOT NULL);
       CREATE TABLE signin_token (
         token_hash TEXT PRIMARY KEY,
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         expires INTEGER NOT NULL);
       CREATE TABLE failed_signin (
         name TEXT PRIMARY KEY,
         failures INTEGER NOT NULL,
         last_failure INTEGER NOT NULL);
       CREATE TABLE progress (
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         course TEXT NOT NULL,
         session_id TEXT NOT NULL,
         step TEXT NOT NULL DEFAULT '',
         results TEXT NOT NULL DEFAULT '{}',
         report TEXT NOT NULL DEFAULT '',
         finished INTEGER NOT NULL DEFAULT 0,
         updated INTEGER NOT NULL,
         PRIMARY KEY (learner_id, course));)",
    // Ids are never given again (a new account must not find a removed
    // one's sessions); a sign-in that ends says why; failed sign-ins count
    // per name and client address; a course that stopped says why.
    R"(CREATE TABLE learner_new (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         name TEXT NOT NULL UNIQUE,
         password_hash TEXT NOT NULL,
         trainer INTEGER NOT NULL DEFAULT 0,
         created INTEGER NOT NULL);
       INSERT INTO learner_new (id, name, password_hash, trainer, created)
         SELECT id, name, password_hash, trainer, created FROM learner;
       DROP TABLE learner;
       ALTER TABLE learner_new RENAME TO learner;
       ALTER TABLE signin_token ADD COLUMN ended TEXT;
       ALTER TABLE signin_token ADD COLUMN ended_at INTEGER NOT NULL DEFAULT 0;
       DROP TABLE failed_signin;
       CREATE TABLE failed_signin (
         name TEXT NOT NULL,
         address TEXT NOT NULL,
         failures INTEGER NOT NULL,
         last_failure INTEGER NOT NULL,
         PRIMARY KEY (name, address));
       CREATE INDEX failed_signin_last ON failed_signin (last_failure);
       ALTER TABLE progress ADD COLUMN problem TEXT NOT NULL DEFAULT '';)",
    // Groups of learners and their trainers, one-time sign-in links, and
    // when a course began, how far it is and how long it took.
    R"(ALTER TABLE learner ADD COLUMN all_groups INTEGER NOT NULL DEFAULT 0;
       CREATE TABLE learner_group (
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         name TEXT NOT NULL,
         PRIMARY KEY (learner_id, name));
       CREATE TABLE signin_link (
         token_hash TEXT PRIMARY KEY,
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         expires INTEGER NOT NULL);
       ALTER TABLE progress ADD COLUMN step_number INTEGER NOT NULL DEFAULT 0;
       ALTER TABLE progress ADD COLUMN steps INTEGER NOT NULL DEFAULT 0;
       ALTER TABLE progress ADD COLUMN started INTEGER NOT NULL DEFAULT 0;
       ALTER TABLE progress ADD COLUMN seconds INTEGER NOT NULL DEFAULT 0;
       UPDATE progress SET started = updated;)",
    // Every learner's session as last saved, with its generation, and the
    // lease of the server that runs the course.
    R"(CREATE TABLE stored_session (
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         course TEXT NOT NULL,
         session_id TEXT NOT NULL DEFAULT '',
         generation INTEGER NOT NULL DEFAULT 0,
         bytes BLOB NOT NULL DEFAULT '',
         holder TEXT NOT NULL DEFAULT '',
         lease_expires INTEGER NOT NULL DEFAULT 0,
         PRIMARY KEY (learner_id, course));)",
    // Messages owed to other systems until they are delivered: times in
    // milliseconds, 0 for not yet; the lease of the server that sends one.
    R"(CREATE TABLE outbox (
         id INTEGER PRIMARY KEY AUTOINCREMENT,
         kind TEXT NOT NULL,
         destination TEXT NOT NULL,
         stream TEXT NOT NULL,
         body TEXT NOT NULL,
         attempts INTEGER NOT NULL DEFAULT 0,
         next_try INTEGER NOT NULL DEFAULT 0,
         sent INTEGER NOT NULL DEFAULT 0,
         refused INTEGER NOT NULL DEFAULT 0,
         problem TEXT NOT NULL DEFAULT '',
         holder TEXT NOT NULL DEFAULT '',
         lease_expires INTEGER NOT NULL DEFAULT 0,
         created INTEGER NOT NULL);
       CREATE INDEX outbox_stream ON outbox (stream, id) WHERE sent = 0 AND refused = 0;
       CREATE INDEX outbox_due ON outbox (next_try) WHERE sent = 0 AND refused = 0;)",
    // What the learning record store was told of each learner's course run:
    // the run's registration and launch, the step reached, the answers and
    // whether it finished.
    R"(CREATE TABLE xapi_run (
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         course TEXT NOT NULL,
         session_id TEXT NOT NULL,
         registration TEXT NOT NULL,
         launch TEXT NOT NULL,
         step_number INTEGER NOT NULL DEFAULT 0,
         answers TEXT NOT NULL DEFAULT '{}',
         finished INTEGER NOT NULL DEFAULT 0,
         PRIMARY KEY (learner_id, course));)",
    // Launches from learning platforms: the logins begun (each state with
    // its nonce, used once), the accounts of the platforms' users, and where
    // a learner's course sends its score.
    R"(CREATE TABLE lti_login (
         state TEXT PRIMARY KEY,
         nonce TEXT NOT NULL,
         issuer TEXT NOT NULL,
         client_id TEXT NOT NULL,
         expires INTEGER NOT NULL);
       CREATE INDEX lti_login_expires ON lti_login (expires);
       CREATE TABLE lti_account (
         issuer TEXT NOT NULL,
         subject TEXT NOT NULL,
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         PRIMARY KEY (issuer, subject));
       CREATE TABLE lti_grade (
         learner_id INTEGER NOT NULL REFERENCES learner(id) ON DELETE CASCADE,
         course TEXT NOT NULL,
         issuer TEXT NOT NULL,
         client_id TEXT NOT NULL,
         subject TEXT NOT NULL,
         lineitem TEXT NOT NULL,
         PRIMARY KEY (learner_id, course));)",
};

// The PostgreSQL form of a step of the schema: the same tables with
// PostgreSQL's types (integers of 64 bits, ids the database gives).
std::string postgresql_dialect(std::string_view step) {
  // PostgreSQL's ids come from a sequence and are never given again: the
  // table SQLite makes again for that is PostgreSQL's table as it is.
  std::string out;
  for (const std::string& statement : statements_of(step)) {
    const auto first = statement.find_first_not_of(" \t\r\n");
    const std::string_view words = std::string_view(statement).substr(first);
    if (words.find("learner_new") != std::string_view::npos || words == "DROP TABLE learner")
      continue;
    out += statement + ";";
  }
  const auto replace_all = [&out](std::string_view from, std::string_view to) {
    for (std::size_t at = out.find(from); at != std::string::npos;
         at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  };
  replace_all("INTEGER PRIMARY KEY AUTOINCREMENT",
              "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  replace_all("INTEGER PRIMARY KEY", "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  replace_all("INTEGER", "BIGINT");
  replace_all("BLOB", "BYTEA");
  return out;
}

// The key of the advisory lock that servers take while they migrate.
constexpr std::int64_t schema_lock = 0x636f75727365;  // "course"

std::vector<sql::Parameter> parameters_of(const std::vector<Value>& values) {
  std::vector<sql::Parameter> parameters;
  parameters.reserve(values.size());
  for (const Value& value : values) {
    if (const auto* number = std::get_if<std::int64_t>(&value))
      parameters.emplace_back(*number);
    else if (const auto* text = std::get_if<std::string>(&value))
      parameters.emplace_back(*text);
    else
      parameters.emplace_back(std::monostate{});
  }
  return parameters;
}

}  // namespace

Database::Database(const std::filesystem::path& file) : Database(file.string()) {}

Database::Database(const std::string& database) {
  try {
    db_ = sql::connect(database);
  } catch (const sql::Error& problem) {
    throw DatabaseError(problem.what(), problem.passing());
  }
  migrate();
}

Database::~Database() = default;

bool Database::postgresql() const {
  return db_->engine() == sql::Engine::postgresql;
}

std::vector<Row> Database::query(std::string_view sql, const std::vector<Value>& parameters) {
  const std::lock_guard hold(lock_);
  try {
    return db_->query(sql, parameters_of(parameters));
  } catch (const sql::Busy& problem) {
    throw DatabaseBusy(problem.what());
  } catch (const sql::Error& problem) {
    throw DatabaseError(problem.what(), problem.passing());
  }
}

std::string_view Database::new_learner_id() const {
  if (postgresql())
    return "GREATEST(nextval(pg_get_serial_sequence('learner', 'id')) - 1, "
           "(SELECT COALESCE(MAX(id), 0) FROM learner), ?) + 1";
  return "MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'learner'), 0), "
         "(SELECT COALESCE(MAX(id), 0) FROM learner), ?) + 1";
}

void Database::learner_id_given(std::int64_t id) {
  if (postgresql()) query("SELECT setval(pg_get_serial_sequence('learner', 'id'), ?)", {id});
}

void Database::begin() {
  query(postgresql() ? "BEGIN" : "BEGIN IMMEDIATE");
}

int Database::schema_version() {
  if (!postgresql()) return static_cast<int>(as_int(query("PRAGMA user_version").at(0).at(0)));
  const auto rows = query("SELECT version FROM schema_version");
  return rows.empty() ? 0 : static_cast<int>(as_int(rows.front().at(0)));
}

void Database::migrate() {
  // Servers that start at once on one PostgreSQL database migrate it one
  // after the other: each step holds the database's lock of the schema
  // (SQLite's BEGIN IMMEDIATE does the same for its file).
  const auto hold_schema = [&] {
    if (postgresql()) query("SELECT pg_advisory_xact_lock(?)", {schema_lock});
  };
  if (postgresql()) {
    transaction([&] {
      hold_schema();
      query("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
      if (query("SELECT version FROM schema_version").empty())
        query("INSERT INTO schema_version (version) VALUES (0)");
    });
  }
  if (schema_version() > static_cast<int>(migrations.size()))
    throw DatabaseError("the database was made by a newer version of the server (schema " +
                        std::to_string(schema_version()) + ")");
  if (schema_version() == static_cast<int>(migrations.size())) return;
  // A step that makes a table again must not cascade the old table's drop
  // to the rows that refer to it; the keys are checked before it commits.
  if (!postgresql()) query("PRAGMA foreign_keys = OFF");
  for (;;) {
    bool done = false;
    transaction([&] {
      hold_schema();
      const int version = schema_version();
      if (version >= static_cast<int>(migrations.size())) {
        done = true;
        return;
      }
      const std::string_view step = migrations[static_cast<std::size_t>(version)];
      // Each statement of the step on its own, as both engines take them.
      const std::string text = postgresql() ? postgresql_dialect(step) : std::string(step);
      for (const std::string& statement : statements_of(text)) query(statement);
      if (postgresql()) {
        query("UPDATE schema_version SET version = ?", {std::int64_t{version + 1}});
      } else {
        if (!query("PRAGMA foreign_key_check").empty())
          throw DatabaseError("the database's rows do not match their accounts");
        query("PRAGMA user_version = " + std::to_string(version + 1));
      }
    });
    if (done) break;
  }
  if (!postgresql()) query("PRAGMA foreign_keys = ON");
}

std::vector<std::string> statements_of(std::string_view script) {
  std::vector<std::string> statements;
  std::string current;
  char quote = 0;
  for (const char c : script) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
  return statements;
}

}  // namespace server
