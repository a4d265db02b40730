// The server's database: accounts, sign-in tokens and each learner's progress,
// in one SQLite file in the state folder or in a PostgreSQL database that
// several servers share. The statements are plain SQL with positional
// parameters that both engines take; the schema is one list of steps, which
// PostgreSQL runs with its own types.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

namespace sql {
class Connection;
}

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, bool passing = false)
      : std::runtime_error(message), passing_(passing) {}
  // Whether the same statement may succeed later: the database was busy,
  // the disk full, a read or write failed; not a constraint or a damaged file.
  bool passing() const { return passing_; }

 private:
  bool passing_ = false;
};

// The database stayed locked by another connection for longer than the
// bounded wait, or could not be reached: the same statement may succeed later.
class DatabaseBusy : public DatabaseError {
 public:
  explicit DatabaseBusy(const std::string& message) : DatabaseError(message, true) {}
};

using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<Value>;

class Database {
 public:
  // Opens (or creates) the database and brings its schema up to date: an
  // SQLite file, or a postgresql://... URI.
  // A statement waits this long for another connection's write to end.
  static constexpr int busy_wait_ms = 5000;
  explicit Database(const std::filesystem::path& file);
  explicit Database(const std::string& database);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with its parameters bound in order; returns its rows.
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& parameters = {});
  int schema_version();

  // The SQL of a new learner's id, with one parameter (the highest id the
  // state folder has files of): after that and after every id given so far,
  // removed ones too.
  std::string_view new_learner_id() const;
  // Records that `id` was given (PostgreSQL's sequence moves past it).
  void learner_id_given(std::int64_t id);

  // Runs `work` in one transaction (rolled back when it throws).
  template <typename Work>
  void transaction(Work&& work) {
    const std::lock_guard hold(lock_);
    // A transaction inside another is part of it.
    if (depth_ > 0) {
      ++depth_;
      try {
        work();
      } catch (...) {
        --depth_;
        throw;
      }
      --depth_;
      return;
    }
    begin();
    depth_ = 1;
    try {
      work();
    } catch (...) {
      depth_ = 0;
      query("ROLLBACK");
      throw;
    }
    depth_ = 0;
    query("COMMIT");
  }

 private:
  void migrate();
  void begin();
  bool postgresql() const;
  std::unique_ptr<sql::Connection> db_;
  // One statement (or one transaction) at a time: requests are handled on
  // several threads.
  std::recursive_mutex lock_;
  int depth_ = 0;  // transactions open on this connection, one inside another
};

// The statements of a script, split at the semicolons outside quoted text.
std::vector<std::string> statements_of(std::string_view script);

inline std::int64_t as_int(const Value& value) {
  return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : 0;
}
inline std::string as_text(const Value& value) {
  return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

}  // namespace server
