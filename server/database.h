// The server's database: accounts, sign-in tokens and each learner's progress
// in one SQLite file in the state folder. The statements are plain SQL with
// positional parameters, so that a shared database server can take its place.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code, 0 when the error is the server's own.
  int code() const { return code_; }
  // Whether the same statement may succeed later: the database was busy,
  // the disk full, a read or write failed; not a constraint or a damaged file.
  bool passing() const;

 private:
  int code_;
};

// The database stayed locked by another connection for longer than the
// bounded wait.
class DatabaseBusy : public DatabaseError {
 public:
  explicit DatabaseBusy(const std::string& message) : DatabaseError(message, SQLITE_BUSY) {}
};

using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<Value>;

class Database {
 public:
  // Opens (or creates) the database and brings its schema up to date.
  // A statement waits this long for another connection's write to end.
  static constexpr int busy_wait_ms = 5000;
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement with its parameters bound in order; returns its rows.
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& parameters = {});
  int schema_version();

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
    query("BEGIN IMMEDIATE");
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
  sqlite3* db_ = nullptr;
  // One statement (or one transaction) at a time: requests are handled on
  // several threads.
  std::recursive_mutex lock_;
  int depth_ = 0;  // transactions open on this connection, one inside another
};

inline std::int64_t as_int(const Value& value) {
  return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : 0;
}
inline std::string as_text(const Value& value) {
  return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

}  // namespace server
