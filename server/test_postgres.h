// A PostgreSQL cluster of the tests' own: made with initdb in a temporary
// folder, started with pg_ctl on a free port with its socket in that folder,
// stopped and removed at the end. PostgreSQL refuses to run as root, so when
// the tests do, the cluster belongs to an unprivileged user (postgres when
// the system has one, else nobody).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace server::testing {

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  bool started() const { return started_; }
  const std::string& problem() const { return problem_; }
  unsigned short port() const { return port_; }
  // A new, empty database of the cluster, as `--database` takes it.
  std::string new_database();
  // The URI of a database of the cluster.
  std::string uri(const std::string& database) const;

 private:
  int run_as_owner(const std::vector<std::string>& words, const std::filesystem::path& log);
  std::filesystem::path folder_;
  unsigned short port_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool started_ = false;
  int databases_ = 0;
  std::string problem_;
};

// One cluster for all the tests of a test program: started at first use.
PostgresCluster& shared_cluster();

}  // namespace server::testing
