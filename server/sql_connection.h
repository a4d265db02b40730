// One connection to the server's database, whichever engine holds it: an
// SQLite file in the state folder or a PostgreSQL database that several
// servers share. Statements are plain SQL with `?` for each parameter, bound
// in order; nothing a request carries is ever spliced into a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server::sql {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, bool passing = false)
      : std::runtime_error(message), passing_(passing) {}
  // Whether the same statement may succeed later: the database was busy,
  // the disk full, a read or write failed; not a constraint or a damaged file.
  bool passing() const { return passing_; }

 private:
  bool passing_ = false;
};

// The database was locked for longer than a statement waits, or could not
// be reached: the same statement may succeed later.
class Busy : public Error {
 public:
  explicit Busy(const std::string& message) : Error(message, true) {}
};

// Bytes that are no text (a session file): stored as a blob, not as text.
struct Blob {
  std::string bytes;
};

using Parameter = std::variant<std::monostate, std::int64_t, std::string, Blob>;
// A column of a result: NULL, an integer, or text (a blob's bytes as they are).
using Field = std::variant<std::monostate, std::int64_t, std::string>;
using Result = std::vector<std::vector<Field>>;

enum class Engine { sqlite, postgresql };

class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement with its parameters; returns its rows.
  virtual Result query(std::string_view statement, const std::vector<Parameter>& parameters) = 0;
  virtual Engine engine() const = 0;
};

// A database named the way `--database` takes it: `postgresql://...` (or
// `postgres://...`) for PostgreSQL, anything else the path of an SQLite file.
std::unique_ptr<Connection> connect(const std::string& database);

// The PostgreSQL form of a statement: `?` becomes `$1`, `$2`, ... outside
// quoted text.
std::string numbered_parameters(std::string_view statement);

inline std::int64_t integer(const Field& field) {
  return std::holds_alternative<std::int64_t>(field) ? std::get<std::int64_t>(field) : 0;
}
inline std::string text(const Field& field) {
  return std::holds_alternative<std::string>(field) ? std::get<std::string>(field) : std::string();
}

}  // namespace server::sql
