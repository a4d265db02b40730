#include "server/sqlite_connection.h"

#include <chrono>
#include <thread>

namespace server::sql {

namespace {

// Finalizes a statement whichever way its use ends.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  // Finalizing a null handle does nothing, so a statement that failed to prepare needs no check.
  ~Statement() { sqlite3_finalize(handle); }
};

// Must be called before another call on the connection replaces its last error. Here the
// exception's text is built before unwinding finalizes the statement.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  // The low byte is the primary result code: an extended code such as 517 (busy, stale snapshot)
  // becomes 5, SQLITE_BUSY.
  const int code = db ? sqlite3_errcode(db) & 0xFF : SQLITE_NOMEM;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
    throw Busy(std::string(what) + ": " + sqlite3_errmsg(db));
  // These come from the machine's state, such as a full disk, rather than from the statement; the
  // flag passes that on with the Error.
  const bool passing = code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_CANTOPEN ||
                       code == SQLITE_NOMEM || code == SQLITE_PROTOCOL;
  throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), passing);
}

void bind(sqlite3* db, sqlite3_stmt* statement, int at, const Parameter& value) {
  int status = SQLITE_OK;
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    status = sqlite3_bind_int64(statement, at, *number);
  } else if (const auto* words = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the parameter need not
    // outlive it.
    status = sqlite3_bind_text64(statement, at, words->data(), words->size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
  } else if (const auto* blob = std::get_if<Blob>(&value)) {
    status = sqlite3_bind_blob64(statement, at, blob->bytes.data(), blob->bytes.size(),
                                 SQLITE_TRANSIENT);
  } else {
    status = sqlite3_bind_null(statement, at);
  }
  if (status != SQLITE_OK) fail(db, "cannot bind a parameter");
}

// The type is asked for first, because reading a value as another type may convert it and leave
// its reported type undefined.
Field column(sqlite3_stmt* statement, int c) {
  switch (sqlite3_column_type(statement, c)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, c));
    case SQLITE_NULL:
      return std::monostate{};
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
      // SQLite gives a null pointer for a blob of no bytes, which becomes an empty string and not
      // a NULL field.
      return bytes ? std::string(bytes, size) : std::string();
    }
    // Text comes here, and so does a floating-point value, which SQLite converts: 1.5 is returned
    // as the string "1.5".
    default: {
      const auto* words = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
      // The size is read after the text, since the conversion to text can change the length.
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, c));
      return words ? std::string(words, size) : std::string();
    }
  }
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
  // A database planted as a symbolic link is refused, not followed.
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    // The message belongs to the handle, which SQLite usually makes even when opening fails, so it
    // is copied before the close.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error("cannot open the database " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, busy_wait_ms);
  // SQLite keeps this setting per connection, not in the file, so each new connection has to turn
  // it on.
  query("PRAGMA foreign_keys = ON", {});
  // A new file's first connections switch it to WAL together; SQLite answers
  // the ones that lose the race "locked" without waiting, so they try again
  // within the same bounded wait as any statement.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_wait_ms);
  for (;;) {
    try {
      query("PRAGMA journal_mode = WAL", {});
      break;
    } catch (const Busy&) {
      // The time is checked only after a failed try, so at least one try is made.
      if (std::chrono::steady_clock::now() >= until) {
        // A constructor that throws does not get its destructor run, so the handle is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

SqliteConnection::~SqliteConnection() {
  sqlite3_close(db_);
}

Result SqliteConnection::query(std::string_view statement,
                               const std::vector<Parameter>& parameters) {
  // Held until the rows are copied, so another thread's statement cannot come between a failure
  // and the reading of its message. The mutex is not recursive: nothing called below may call
  // query() again.
  const std::lock_guard hold(lock_);
  Statement prepared;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, statement.data(), static_cast<int>(statement.size()),
                         &prepared.handle, &tail) != SQLITE_OK)
    fail(db_, "bad statement");
  // Empty text or a lone comment prepares to no statement and gives no rows; parameters are not
  // checked then.
  if (!prepared.handle) return {};
  // SQLite prepares only the first statement and points tail at the rest. "SELECT 1; " passes,
  // while "SELECT 1; SELECT 2" is refused before anything has run.
  if (std::string_view(tail, statement.data() + statement.size() - tail)
          .find_first_not_of(" \t\r\n;") != std::string_view::npos)
    throw Error("one statement at a time");
  const int count = sqlite3_bind_parameter_count(prepared.handle);
  // SQLite would run a parameter left unbound as NULL, so a wrong count is stopped here.
  if (static_cast<std::size_t>(count) != parameters.size())
    throw Error("a statement takes " + std::to_string(count) + " parameters, " +
                std::to_string(parameters.size()) + " were given");
  for (int i = 0; i < count; ++i)
    bind(db_, prepared.handle, i + 1, parameters[static_cast<std::size_t>(i)]);
  Result rows;
  for (;;) {
    const int step = sqlite3_step(prepared.handle);
    if (step == SQLITE_DONE) break;
    // Rows read so far are dropped with the exception: a caller gets the whole result or none.
    if (step != SQLITE_ROW) fail(db_, "database error");
    std::vector<Field> row;
    const int columns = sqlite3_column_count(prepared.handle);
    for (int c = 0; c < columns; ++c) row.push_back(column(prepared.handle, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace server::sql
