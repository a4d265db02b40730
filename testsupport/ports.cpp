#include "testsupport/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace testsupport {

namespace {

// Binds a loopback socket to `port` (0: the kernel chooses) and gives the
// port it got, 0 when it is taken.
unsigned short bound_port(unsigned short port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  unsigned short got = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    got = ntohs(address.sin_port);
  close(fd);
  return got;
}

// The lowest port the kernel gives to outgoing connections.
unsigned ephemeral_low() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned low = 0;
  range >> low;
  return low;
}

}  // namespace

unsigned short free_port() {
  // Ports below the outgoing range are only ever taken by listeners that ask
  // for them by number; tests pick among them at random.
  constexpr unsigned first = 20000;
  const unsigned low = ephemeral_low();
  if (low > first + 1000) {
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<unsigned> among(first, low - 1);
    for (int attempt = 0; attempt < 50; ++attempt)
      if (const unsigned short port = bound_port(static_cast<unsigned short>(among(pick))))
        return port;
  }
  return bound_port(0);
}

}  // namespace testsupport
