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
  using std::runtime_error::runtime_error;
};

using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Row = std::vector<Value>;

class Database {
 public:
  // Opens (or creates) the database and brings its schema up to date: an
  // SQLite file, or a postgresql://... URI.
  explicit Database(const std::filesystem::path& file);
  explicit Database(const std::string& database);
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
    begin();
    try {
      work();
    } catch (...) {
      query("ROLLBACK");
      throw;
    }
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
