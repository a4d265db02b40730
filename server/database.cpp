#include "server/database.h"

#include <array>

namespace server {

namespace {

// The schema, one step a version: a database at version N runs the steps
// after N, each in its own transaction, and records the new version.
constexpr std::array<std::string_view, 2> migrations{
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
};

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Database::Database(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("cannot open the database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  query("PRAGMA foreign_keys = ON");
  query("PRAGMA journal_mode = WAL");
  migrate();
}

Database::~Database() {
  sqlite3_close(db_);
}

std::vector<Row> Database::query(std::string_view sql, const std::vector<Value>& parameters) {
  const std::lock_guard hold(lock_);
  std::vector<Row> rows;
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  std::size_t bound = 0;
  while (rest < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &statement, &tail) != SQLITE_OK)
      fail(db_, "bad statement");
    rest = tail;
    if (!statement) continue;  // only blanks or a comment were left
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i, ++bound) {
      if (bound >= parameters.size()) {
        sqlite3_finalize(statement);
        throw DatabaseError("a statement has more parameters than were given");
      }
      const Value& value = parameters[bound];
      if (std::holds_alternative<std::int64_t>(value))
        sqlite3_bind_int64(statement, i, std::get<std::int64_t>(value));
      else if (std::holds_alternative<std::string>(value))
        sqlite3_bind_text(statement, i, std::get<std::string>(value).data(),
                          static_cast<int>(std::get<std::string>(value).size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(statement, i);
    }
    for (;;) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) {
        sqlite3_finalize(statement);
        fail(db_, "database error");
      }
      Row row;
      const int columns = sqlite3_column_count(statement);
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_INTEGER:
            row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
            break;
          case SQLITE_NULL:
            row.emplace_back(std::monostate{});
            break;
          default: {
            const auto* text = sqlite3_column_text(statement, c);
            row.emplace_back(
                std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
  }
  return rows;
}

int Database::schema_version() {
  return static_cast<int>(as_int(query("PRAGMA user_version").at(0).at(0)));
}

void Database::migrate() {
  if (schema_version() > static_cast<int>(migrations.size()))
    throw DatabaseError("the database was made by a newer version of the server (schema " +
                        std::to_string(schema_version()) + ")");
  for (int version = schema_version(); version < static_cast<int>(migrations.size()); ++version) {
    transaction([&] {
      query(migrations[static_cast<std::size_t>(version)]);
      query("PRAGMA user_version = " + std::to_string(version + 1));
    });
  }
}

}  // namespace server
