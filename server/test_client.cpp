/*
 * Speaks HTTP and WebSocket to a server on this machine, as a browser would or deliberately not.
 * request() makes one complete exchange on a connection of its own, while exchange_raw() sends
 * bytes just as given. PlaySocket keeps one WebSocket open: its I/O advances only inside its own
 * calls, so messages and a close by the server are noticed when the test reads. Failures come back
 * as status 0, an empty string or no value, so that tests can check them.
 */
#include "server/test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>  // before Asio 1.74, which needs std::exchange

#include "testsupport/ports.h"
// clang-format off
#include <boost/asio.hpp>
// clang-format on
// GCC's optimizer takes an empty optional of Beast's response parser for an
// uninitialised one (in the sanitizer build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop

namespace server::client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

tcp::endpoint local(unsigned short port) {
  return {asio::ip::make_address("127.0.0.1"), port};
}

std::string header(const http::response<http::string_body>& response, http::field field) {
  const auto found = response.find(field);
  // A header that is absent and one that is empty both give "".
  return found == response.end() ? "" : std::string(found->value());
}

// The status line and headers of the answer to `bytes`: read up to the blank
// line that ends them, not to the connection's end, which a server (or a
// balancer) that keeps the connection alive after a refusal does not close.
std::string answer_head(unsigned short port, std::string_view bytes,
                        std::chrono::milliseconds limit) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string got;
  boost::system::error_code error;
  socket.connect(local(port), error);
  if (error) return got;
  asio::write(socket, asio::buffer(bytes.data(), bytes.size()), error);
  if (error) return got;
  // Asynchronous only so that run_for() can bound the wait; a blocking read would have no limit.
  // The handler is empty because the bytes land in got.
  asio::async_read_until(socket, asio::dynamic_buffer(got), "\r\n\r\n",
                         [](const boost::system::error_code&, std::size_t) {});
  io.run_for(limit);
  return got;
}

}  // namespace

unsigned short free_port() {
  return testsupport::free_port();
}

Reply request(unsigned short port, std::string_view method, std::string_view target,
              std::string_view cookie, std::string_view body) {
  Ask ask;
  ask.method = std::string(method);
  ask.target = std::string(target);
  ask.cookie = std::string(cookie);
  ask.body = std::string(body);
  // What is not given here keeps the defaults of Ask.
  return request(port, ask);
}

Reply request(unsigned short port, const Ask& ask) {
  Reply reply;
  try {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    stream.socket().open(tcp::v4());
    // Binding before connecting chooses the address the server sees as the client's; port 0 lets
    // the system pick a free one.
    stream.socket().bind(tcp::endpoint(asio::ip::make_address(ask.source), 0));
    stream.connect(local(port));
    http::request<http::string_body> out{http::string_to_verb(ask.method), ask.target, 11};
    const std::string host = "127.0.0.1:" + std::to_string(port);
    out.set(http::field::host, host);
    if (!ask.cookie.empty()) out.set(http::field::cookie, ask.cookie);
    // With no origin given, a POST carries the server's own, as a page of the site would, and a
    // GET carries none. An origin given as "" sends no header even with a POST.
    const std::string origin = ask.origin.value_or(ask.method == "POST" ? "http://" + host : "");
    if (!origin.empty()) out.set(http::field::origin, origin);
    // set() replaces a header of the same name, so a test can override the host, cookie or origin
    // above.
    for (const auto& [name, value] : ask.headers) out.set(name, value);
    // A POST without a body still gets its content type.
    if (!ask.body.empty() || ask.method == "POST") {
      out.set(http::field::content_type, "application/x-www-form-urlencoded");
      out.body() = ask.body;
    }
    out.keep_alive(false);
    // Works out Content-Length from the body, so it must follow the lines that fill it.
    out.prepare_payload();
    http::write(stream, out);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises Beast's own limit, so that a large download does not fail here.
    parser.body_limit(64 * 1024 * 1024);
    http::read(stream, buffer, parser);
    const auto& in = parser.get();
    reply.status = static_cast<int>(in.result_int());
    reply.body = in.body();
    reply.set_cookie = header(in, http::field::set_cookie);
    reply.retry_after = header(in, http::field::retry_after);
    reply.location = header(in, http::field::location);
    reply.content_type = header(in, http::field::content_type);
  } catch (const std::exception&) {
    // Any failure on the way, from a refused connection to a broken answer, is told as status 0.
    // Browser::start_driver() relies on this while it polls a driver that is not listening yet.
    reply.status = 0;
  }
  return reply;
}

// Returns what arrived until the server closed or the limit ran out. When after_header is given,
// it is sent once, after the blank line that ends the answer's headers.
std::string exchange_raw(unsigned short port, std::string_view bytes,
                         std::chrono::milliseconds limit, std::string_view after_header) {
  asio::io_context io;
  tcp::socket socket(io);
  std::string got;
  boost::system::error_code error;
  socket.connect(local(port), error);
  if (error) return got;
  asio::write(socket, asio::buffer(bytes.data(), bytes.size()), error);
  // With nothing to send later, the search for the blank line is skipped from the start.
  bool header_seen = after_header.empty();
  std::array<char, 4096> chunk{};
  // A named function, so that the handler can start the next read. One read runs at a time, which
  // lets them share chunk.
  std::function<void()> next = [&] {
    socket.async_read_some(
        asio::buffer(chunk), [&](const boost::system::error_code& e, std::size_t n) {
          // Added before the error is looked at, so bytes that come along with one are kept.
          got.append(chunk.data(), n);
          // Searches all that has arrived, because the blank line may be split between two chunks.
          if (!header_seen && got.find("\r\n\r\n") != std::string::npos) {
            header_seen = true;
            boost::system::error_code ignored;
            asio::write(socket, asio::buffer(after_header.data(), after_header.size()), ignored);
          }
          // After an error, such as the server's close, no new read starts; io runs out of work
          // and run_for() returns before the limit.
          if (!e) next();
        });
  };
  next();
  io.run_for(limit);
  return got;
}

std::string sign_in(unsigned short port, std::string_view name, std::string_view password) {
  // Name and password go into the form unencoded, so they must not contain characters such as & or
  // %.
  const Reply reply = request(port, "POST", "/signin", {},
                              "name=" + std::string(name) + "&password=" + std::string(password));
  if (reply.status != 303) return "";
  // Keeps the name and value only: "sid=abc; HttpOnly" gives "sid=abc", ready for a Cookie header.
  return reply.set_cookie.substr(0, reply.set_cookie.find(';'));
}

// Only builds the text, for exchange_raw() or for asking again after a refusal. An empty origin or
// cookie leaves its header out.
std::string upgrade_request(unsigned short port, std::string_view course, std::string_view cookie,
                            std::string_view origin) {
  std::string text = "GET /play?course=" + std::string(course) +
                     " HTTP/1.1\r\n"
                     "Host: 127.0.0.1:" +
                     std::to_string(port) +
                     "\r\n"
                     "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) text += "Origin: " + std::string(origin) + "\r\n";
  if (!cookie.empty()) text += "Cookie: " + std::string(cookie) + "\r\n";
  return text + "\r\n";
}

struct PlaySocket::State {
  // Declared before ws, which is built on it and must be destroyed first.
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  int status = 0;
  // True while an asynchronous read is under way, which may outlast the read() that began it.
  bool reading = false;
  // Set when that read has ended, with a message or with an error.
  bool done = false;
  bool closed = false;
  beast::flat_buffer buffer;
  std::string message;
};

PlaySocket::PlaySocket(unsigned short port, std::string_view course, std::string_view cookie,
                       std::string_view origin)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  try {
    s.ws.next_layer().connect(local(port));
    const std::string cookie_text(cookie);
    const std::string origin_text(origin);
    // The stream keeps this function, so it captures copies of the strings and not views of the
    // caller's.
    s.ws.set_option(websocket::stream_base::decorator([=](websocket::request_type& request) {
      if (!cookie_text.empty()) request.set(http::field::cookie, cookie_text);
      if (!origin_text.empty()) request.set(http::field::origin, origin_text);
    }));
    websocket::response_type response;
    s.ws.handshake(response, "127.0.0.1:" + std::to_string(port),
                   "/play?course=" + std::string(course));
    // handshake() throws on any other answer, so getting here means the server switched protocols.
    s.status = 101;
    s.ws.binary(true);
  } catch (const std::exception&) {
    s.closed = true;
  }
  // A refused course is thus requested twice, the second time over a new connection. The status
  // stays 0 when that brings no answer either.
  if (s.status == 0 && s.closed) {
    // Ask again without the WebSocket layer, for the status of the refusal.
    const std::string answer =
        answer_head(port, upgrade_request(port, course, cookie, origin), std::chrono::seconds(5));
    if (answer.starts_with("HTTP/1.1 ") && answer.size() >= 12)
      s.status = std::stoi(answer.substr(9, 3));
  }
}

PlaySocket::~PlaySocket() {
  if (state_ && !state_->closed) {
    boost::system::error_code ignored;
    // Drops the TCP connection without a WebSocket close frame, as a lost client would.
    state_->ws.next_layer().close(ignored);
  }
}

int PlaySocket::status() const {
  return state_->status;
}

// Gives the next whole message, or nothing on timeout or when the connection has ended; closed()
// tells the two apart.
std::optional<std::string> PlaySocket::read(std::chrono::milliseconds limit) {
  State& s = *state_;
  if (s.closed) return std::nullopt;
  // A read that ran out of time stays pending and is taken up again here. Beast allows only one
  // read at a time on a stream, and no message is lost between calls.
  if (!s.reading) {
    s.reading = true;
    s.done = false;
    s.ws.async_read(s.buffer, [&s](const boost::system::error_code& error, std::size_t) {
      s.reading = false;
      s.done = true;
      if (error) {
        s.closed = true;
        return;
      }
      s.message = beast::buffers_to_string(s.buffer.data());
      // Without this the next message would be appended to this one.
      s.buffer.consume(s.buffer.size());
    });
  }
  // An io_context that ran out of work stays stopped, and would return at once without doing
  // anything, until it is restarted.
  s.io.restart();
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!s.done && std::chrono::steady_clock::now() < until) s.io.run_one_until(until);
  // A read that ended in an error has set both done and closed, and has no message to give.
  if (!s.done || s.closed) return std::nullopt;
  s.done = false;
  return std::move(s.message);
}

// Messages of other kinds that come first are thrown away, so a test must ask for kinds in the
// order they arrive.
std::optional<std::string> PlaySocket::read_kind(char kind, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The limit covers the whole wait, not each message: after 4 of 10 seconds the next read gets
    // 6.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> message = read(left);
    if (!message) return std::nullopt;
    if (!message->empty() && (*message)[0] == kind) return message;
  }
}

void PlaySocket::send(std::string_view bytes, bool binary) {
  State& s = *state_;
  if (s.closed) return;
  boost::system::error_code ignored;
  // The setting stays on the stream, so it is made anew for each message.
  s.ws.binary(binary);
  // A failed write is not reported and does not set closed; the next read shows it.
  s.ws.write(asio::buffer(bytes.data(), bytes.size()), ignored);
}

void PlaySocket::close() {
  State& s = *state_;
  if (s.closed) return;
  boost::system::error_code ignored;
  // Closes the TCP connection with no close frame, so the server sees the client vanish.
  s.ws.next_layer().close(ignored);
  // From here read() gives nothing, send() does nothing, and the destructor does not close again.
  s.closed = true;
}

bool PlaySocket::closed() const {
  // Tells only what has been noticed: after a close by the server it stays false until a read()
  // meets it.
  return state_->closed;
}

int PlaySocket::close_code() const {
  // Filled from the server's close frame when a read receives it; 0 when none has come.
  return static_cast<int>(state_->ws.reason().code);
}

std::string PlaySocket::close_reason() const {
  return std::string(state_->ws.reason().reason);
}

}  // namespace server::client
