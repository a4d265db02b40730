/*
 * Finds a compiled-in asset by its exact name and picks a content type from the name's ending,
 * with a plain byte stream for unknown endings.
 */
#include "server/web.h"

namespace web {

std::optional<std::string_view> asset(std::string_view name) {
  for (const Asset& item : assets())
    if (item.name == name) return item.bytes;
  return std::nullopt;
}

std::string_view content_type(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace web
