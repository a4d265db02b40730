/*
 * Runs SQL statements over a single libpq connection, one at a time under a mutex. query() opens
 * the connection again if it is down, turns the ? marks into libpq's numbered parameters, sends
 * the values in parallel arrays and has column() convert each text result by its type id. A failed
 * statement is not repeated here: it is thrown as Busy when another try may succeed, otherwise as
 * Error.
 */
#include "server/postgres_connection.h"

#include <charconv>
#include <memory>

namespace server::sql {

namespace {

// Type ids of the columns read as integers and as bytes (pg_type.h).
constexpr Oid int8_type = 20;
constexpr Oid int2_type = 21;
constexpr Oid int4_type = 23;
constexpr Oid bytea_type = 17;
constexpr Oid bool_type = 16;
constexpr Oid numeric_type = 1700;  // a SUM of integers

// Frees the result on every way out of query(), the throws included.
struct ClearResult {
  void operator()(PGresult* result) const { PQclear(result); }
};
using ResultHandle = std::unique_ptr<PGresult, ClearResult>;

// libpq ends its messages with a newline, which is cut off here. A null connection means that
// libpq could not allocate one.
std::string message_of(PGconn* db) {
  std::string message = db ? PQerrorMessage(db) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// Relies on query() asking for results in text format: integers arrive as decimal digits whatever
// their width, booleans as "t" or "f".
Field column(PGresult* result, int row, int c) {
  if (PQgetisnull(result, row, c)) return std::monostate{};
  const char* value = PQgetvalue(result, row, c);
  const auto size = static_cast<std::size_t>(PQgetlength(result, row, c));
  const Oid type = PQftype(result, c);
  if (type == int8_type || type == int2_type || type == int4_type) {
    std::int64_t number = 0;
    std::from_chars(value, value + size, number);
    return number;
  }
  if (type == bool_type) return std::int64_t{size > 0 && value[0] == 't' ? 1 : 0};
  if (type == numeric_type) {
    std::int64_t number = 0;
    // Becomes an integer only if the whole text was used: "12" gives 12, while "12.5" stops at the
    // point and is returned as text, as is a sum too large for 64 bits.
    const auto [end, problem] = std::from_chars(value, value + size, number);
    if (problem == std::errc() && end == value + size) return number;
    return std::string(value, size);
  }
  if (type == bytea_type) {
    std::size_t length = 0;
    // Decodes the text form of the bytes, such as \x4142 for "AB". The buffer belongs to libpq, so
    // it is copied by length, as it may contain NULs, and given back with PQfreemem.
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
    if (!bytes) throw Error("out of memory reading a blob");
    std::string copy(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return copy;
  }
  return std::string(value, size);
}

}  // namespace

// Turns "a = ? AND b = '?'" into "a = $1 AND b = '?'": marks inside quotes stay. A doubled quote,
// as in 'it''s', closes and at once reopens the string, so it needs no case of its own.
std::string numbered_parameters(std::string_view statement) {
  std::string out;
  out.reserve(statement.size() + 16);
  int next = 1;
  char quote = 0;
  for (const char c : statement) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

PostgresConnection::PostgresConnection(std::string conninfo) : conninfo_(std::move(conninfo)) {
  open();
}

PostgresConnection::~PostgresConnection() {
  PQfinish(db_);
}

void PostgresConnection::open() {
  // PQfinish accepts null, so the first connection and a later one take the same path.
  PQfinish(db_);
  db_ = PQconnectdb(conninfo_.c_str());
  if (PQstatus(db_) != CONNECTION_OK) {
    // The message names the host and the user, never the password.
    const std::string message = message_of(db_);
    // The message was copied first because PQfinish frees libpq's text. With db_ null, the next
    // query() tries to connect again.
    PQfinish(db_);
    db_ = nullptr;
    throw Busy("cannot connect to the database: " + message);
  }
  // Warnings of the server (a table that already exists) are no news here.
  PQsetNoticeProcessor(
      db_, [](void*, const char*) {}, nullptr);
}

Result PostgresConnection::query(std::string_view statement,
                                 const std::vector<Parameter>& parameters) {
  // Held for the whole call, since a libpq connection must not be used by two threads at once.
  const std::lock_guard hold(lock_);
  // PQstatus does not probe the server: a lost connection shows only after a statement on it has
  // failed.
  if (!db_ || PQstatus(db_) != CONNECTION_OK) open();
  const std::string numbered = numbered_parameters(statement);
  // Sized in advance and never grown, because values keeps pointers into these strings until the
  // statement is sent.
  std::vector<std::string> texts(parameters.size());
  std::vector<const char*> values(parameters.size(), nullptr);
  std::vector<int> lengths(parameters.size(), 0);
  std::vector<int> formats(parameters.size(), 0);
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& parameter = parameters[i];
    if (const auto* number = std::get_if<std::int64_t>(&parameter)) {
      texts[i] = std::to_string(*number);
    } else if (const auto* words = std::get_if<std::string>(&parameter)) {
      texts[i] = *words;
    } else if (const auto* blob = std::get_if<Blob>(&parameter)) {
      texts[i] = blob->bytes;
      formats[i] = 1;  // binary: the bytes as they are
    } else {
      // values[i] stays a null pointer, which libpq sends as SQL NULL; an empty string has a
      // pointer and stays distinct.
      continue;  // NULL
    }
    values[i] = texts[i].data();
    lengths[i] = static_cast<int>(texts[i].size());
  }
  const ResultHandle result(PQexecParams(db_, numbered.c_str(), static_cast<int>(parameters.size()),
                                         nullptr, values.data(), lengths.data(), formats.data(),
                                         0));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    const std::string message =
        result ? std::string(PQresultErrorMessage(result.get())) : message_of(db_);
    std::string trimmed = message;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    // A connection that broke, or a transaction the database gave up for
    // another's sake (serialization failure, deadlock), may succeed again.
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // Without a result or a state the code is empty and matches none of the classes below.
    const std::string_view code = state ? state : "";
    if (PQstatus(db_) != CONNECTION_OK || code == "40001" || code == "40P01" ||
        code.starts_with("08"))
      throw Busy("database error: " + trimmed);
    // Out of disk, memory or connections (class 53): may pass too.
    throw Error("database error: " + trimmed, code.starts_with("53"));
  }
  Result rows;
  // A statement that returns no rows, such as an INSERT, has a count of 0 and gives an empty
  // Result.
  const int count = PQntuples(result.get());
  const int columns = PQnfields(result.get());
  for (int r = 0; r < count; ++r) {
    std::vector<Field> row;
    for (int c = 0; c < columns; ++c) row.push_back(column(result.get(), r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace server::sql
