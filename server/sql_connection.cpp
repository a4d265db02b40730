/*
 * Chooses the engine by prefix alone; the match is case-sensitive, so a URI in capitals is taken
 * for an SQLite path.
 */
#include "server/sql_connection.h"

#include "server/postgres_connection.h"
#include "server/sqlite_connection.h"

namespace server::sql {

std::unique_ptr<Connection> connect(const std::string& database) {
  if (database.starts_with("postgresql://") || database.starts_with("postgres://"))
    return std::make_unique<PostgresConnection>(database);
  return std::make_unique<SqliteConnection>(database);
}

}  // namespace server::sql
