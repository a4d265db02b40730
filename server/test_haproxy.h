// HAProxy with the configuration of docs/haproxy.cfg as it stands, on a
// free port of 127.0.0.1, in front of up to three course servers (the
// entries of the servers not there left out, as the configuration tells).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace server::testing {

class Balancer {
 public:
  explicit Balancer(const std::vector<unsigned short>& servers);
  ~Balancer();
  Balancer(const Balancer&) = delete;
  Balancer& operator=(const Balancer&) = delete;

  bool started() const { return port_ != 0; }
  unsigned short port() const { return port_; }
  std::string errors() const;

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

// The configuration file the balancer uses.
std::filesystem::path balancer_configuration();

}  // namespace server::testing
