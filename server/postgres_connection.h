// A PostgreSQL database as the server's database, through libpq. Several
// servers share it; each holds one connection and sends one statement at a
// time on it. A connection that broke is made again before the next
// statement, so that a database restart or a standby's promotion costs one
// failed statement, not the server.
#pragma once

#include <libpq-fe.h>

#include <mutex>
#include <string>

#include "server/sql_connection.h"

namespace server::sql {

class PostgresConnection : public Connection {
 public:
  // `conninfo`: a postgresql:// URI or key=value words, as libpq takes them.
  explicit PostgresConnection(std::string conninfo);
  ~PostgresConnection() override;
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  Result query(std::string_view statement, const std::vector<Parameter>& parameters) override;
  Engine engine() const override { return Engine::postgresql; }

 private:
  void open();
  std::string conninfo_;
  PGconn* db_ = nullptr;
  std::mutex lock_;
};

}  // namespace server::sql
