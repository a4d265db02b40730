// A small client of the course server for its tests and its load benchmark:
// plain HTTP requests, raw bytes where a test needs a request no client
// would send, and a learner's course WebSocket.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::client {

struct Reply {
  int status = 0;  // 0: no answer (the connection failed or closed)
  std::string body;
  std::string set_cookie;  // the Set-Cookie header as it came, or ""
  std::string retry_after;
  std::string location;
  std::string content_type;
};

// A port of 127.0.0.1 that nothing listens on at the moment.
unsigned short free_port();

// One request on a connection of its own. `cookie` is the Cookie header. A
// POST carries the Origin of the server's own pages, as a browser's form.
Reply request(unsigned short port, std::string_view method, std::string_view target,
              std::string_view cookie = {}, std::string_view body = {});

// A request with more said about it.
struct Ask {
  std::string method = "GET";
  std::string target = "/";
  std::string cookie;
  std::string body;
  // The Origin header: nullopt for the server's own (on a POST), "" for none.
  std::optional<std::string> origin;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string source = "127.0.0.1";  // the client's address (any of 127/8)
};
Reply request(unsigned short port, const Ask& ask);

// Writes `bytes` and returns everything the server sends until it closes the
// connection or `limit` passes; `after_header`, when given, is written once
// the answer's header has come (a WebSocket's first frame after the upgrade).
std::string exchange_raw(unsigned short port, std::string_view bytes,
                         std::chrono::milliseconds limit = std::chrono::seconds(5),
                         std::string_view after_header = {});

// POST /signin; the Cookie header ("course_signin=...") on success, "" else.
std::string sign_in(unsigned short port, std::string_view name, std::string_view password);

// The upgrade request of /play?course=COURSE as a browser sends it.
std::string upgrade_request(unsigned short port, std::string_view course, std::string_view cookie,
                            std::string_view origin);

// The WebSocket of a learner's course. Messages are read one at a time with
// a limit, so that a test can also see that none comes.
class PlaySocket {
 public:
  // Opens it; `status()` is 101 when it opened, else the HTTP status of the
  // refusal (0 when there was no answer).
  PlaySocket(unsigned short port, std::string_view course, std::string_view cookie,
             std::string_view origin = {});
  ~PlaySocket();
  PlaySocket(const PlaySocket&) = delete;
  PlaySocket& operator=(const PlaySocket&) = delete;

  int status() const;
  // The next message; nullopt when none came within `limit` or the socket
  // closed (then `closed()` is true and `close_code()` says how).
  std::optional<std::string> read(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The next message that starts with `kind`, the others skipped.
  std::optional<std::string> read_kind(char kind,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20));
  void send(std::string_view bytes, bool binary = true);
  void send_key(std::string_view key) { send(key, true); }
  void close();
  bool closed() const;
  int close_code() const;
  std::string close_reason() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace server::client
