#include "server/xapi_sender.h"

#include <curl/curl.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace server::xapi {

namespace {

std::size_t keep_reply(char* data, std::size_t size, std::size_t count, void* reply) {
  auto& text = *static_cast<std::string*>(reply);
  // Enough of the reply to say why it refused a statement.
  if (text.size() < 2000) text.append(data, size * count);
  return size * count;
}

// Called by the transfer at least once a second: a nonzero answer ends it.
int stop_when_asked(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

// Waits on the store end within the outbox's lease.
constexpr long connect_timeout_ms = 10'000;
constexpr long transfer_timeout_ms = 30'000;

Delivery put_statement(const XapiConfig& lrs, const std::atomic<bool>& stopping,
                       const OutboxMessage& message) {
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Delivery{Delivery::Outcome::later, "no HTTP client"};
  // A body that is no statement with an id would fail at every try.
  const auto statement = nlohmann::json::parse(message.body, nullptr, false);
  if (!statement.is_object() || !statement.contains("id") || !statement.at("id").is_string())
    return Delivery{Delivery::Outcome::refused, "not a statement with an id"};
  const std::string id = statement.at("id").get<std::string>();
  const std::string url = lrs.endpoint + "statements?statementId=" + id;
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
  for (const char* header :
       {"Content-Type: application/json", "X-Experience-API-Version: 1.0.3", "Expect:"})
    headers.reset(curl_slist_append(headers.release(), header));
  std::string reply;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, message.body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(message.body.size()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, transfer_timeout_ms);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep_reply);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stop_when_asked);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stopping));
  if (!lrs.username.empty() || !lrs.password.empty()) {
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(handle, CURLOPT_USERNAME, lrs.username.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, lrs.password.c_str());
  }
  const CURLcode done = curl_easy_perform(handle);
  if (done != CURLE_OK) return Delivery{Delivery::Outcome::later, curl_easy_strerror(done)};
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // A store that has a statement of this id has this one: it was made once.
  if ((status >= 200 && status < 300) || status == 409) return {};
  const std::string said = "the store answered " + std::to_string(status) +
                           (reply.empty() ? std::string() : ": " + reply.substr(0, 300));
  // The statement itself is refused; the store's being down, busy or not
  // taking the credentials passes.
  const bool refused = status >= 400 && status < 500 && status != 401 && status != 403 &&
                       status != 408 && status != 429;
  return Delivery{refused ? Delivery::Outcome::refused : Delivery::Outcome::later, said};
}

}  // namespace

OutboxSender lrs_sender(const XapiConfig& lrs, const std::atomic<bool>& stopping) {
  return [lrs, &stopping](const OutboxMessage& message) {
    return put_statement(lrs, stopping, message);
  };
}

}  // namespace server::xapi
