// The page, its script and its style, compiled into the server.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace web {

struct Asset {
  std::string_view name;  // the file name under server/web/
  std::string_view bytes;
};

std::span<const Asset> assets();
std::optional<std::string_view> asset(std::string_view name);
std::string_view content_type(std::string_view name);

}  // namespace web
