/*
 * Makes blocking HTTP requests through libcurl and encodes form fields for them. fetch sets up a
 * fresh handle for each call, has keep collect the reply into the answer's body, and returns
 * either an HTTP status or an error text. form builds text that a caller can pass to fetch as a
 * body. Both run start_curl first, so libcurl is initialised once even when threads arrive
 * together.
 */
#include "server/web_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace server::web_client {

namespace {

// Returning fewer bytes than were offered makes libcurl abort with a write error, so fetch reports
// an oversized reply as a failure, not as a cut one.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* into) {
  auto* body = static_cast<std::string*>(into);
  // A service's answer is small: more than a megabyte is not taken.
  if (body->size() + size * count > 1024 * 1024) return 0;
  body->append(data, size * count);
  return size * count;
}

struct FreeCurl {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FreeList {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void start_curl() {
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Answer fetch(const std::string& method, const std::string& url,
             const std::vector<std::string>& headers, const std::string& body,
             std::chrono::milliseconds limit) {
  start_curl();
  Answer answer;
  const std::unique_ptr<CURL, FreeCurl> curl(curl_easy_init());
  if (!curl) {
    answer.error = "cannot make a request";
    return answer;
  }
  // libcurl keeps the list's pointer, not a copy, so the list must outlive curl_easy_perform.
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  const std::unique_ptr<curl_slist, FreeList> owned(list);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "course");
  if (method == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // The body is not copied either; the explicit size lets it hold zero bytes.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode result = curl_easy_perform(curl.get());
  // Only failed transfers land here, with status left at 0; a 404 is a completed transfer and
  // returns its status and body.
  if (result != CURLE_OK) {
    answer.error = curl_easy_strerror(result);
    answer.body.clear();
    return answer;
  }
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
  start_curl();
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    // Separators inside a field are escaped and a space becomes %20: "a b" with "c&d" gives
    // a%20b=c%26d.
    char* key = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
    char* text = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
    out += std::string(key ? key : "") + "=" + (text ? text : "");
    curl_free(key);
    curl_free(text);
  }
  return out;
}

}  // namespace server::web_client
