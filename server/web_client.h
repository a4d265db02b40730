// The server's own requests to other services (a platform's keys, its token
// and score endpoints), with libcurl: one request at a time, bounded in time.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace server::web_client {

struct Answer {
  long status = 0;  // 0: no answer (the service could not be reached)
  std::string body;
  std::string error;  // why there was no answer, or ""
};

// GET `url`, or POST `body` when `method` is "POST"; `headers` as
// "Name: value" lines. Redirects are not followed.
Answer fetch(const std::string& method, const std::string& url,
             const std::vector<std::string>& headers = {}, const std::string& body = {},
             std::chrono::milliseconds limit = std::chrono::seconds(10));

// The text of `fields` as an application/x-www-form-urlencoded body.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace server::web_client
