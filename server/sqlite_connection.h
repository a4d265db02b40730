// An SQLite file as the server's database.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "server/sql_connection.h"

namespace server::sql {

class SqliteConnection : public Connection {
 public:
  // A statement waits this long for another connection's write to end.
  static constexpr int busy_wait_ms = 5000;
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Result query(std::string_view statement, const std::vector<Parameter>& parameters) override;
  Engine engine() const override { return Engine::sqlite; }

 private:
  sqlite3* db_ = nullptr;
  std::mutex lock_;  // one statement at a time on the connection
};

}  // namespace server::sql
