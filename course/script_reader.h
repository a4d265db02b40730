// Typed reading of TOML values with every problem collected: unknown keys,
// wrong types, values out of range and texts that code page 437 cannot show
// are reported with the line they stand on.
#pragma once

#include <toml++/toml.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "course/script.h"

namespace controller {

class ScriptReader {
 public:
  ScriptReader(std::string file, std::vector<Problem>& problems)
      : file_(std::move(file)), problems_(problems) {}

  const std::string& file() const { return file_; }
  void fail(std::size_t line, std::string reason);
  // A problem in another file (the lesson source).
  void fail_in(std::string file, std::size_t line, std::string reason, std::size_t column = 0);
  void fail(const toml::node& node, std::string reason) { fail(line_of(node), std::move(reason)); }
  static std::size_t line_of(const toml::node& node) { return node.source().begin.line; }

  // Reports every key of `table` that is not in `keys`; `what` names the table.
  void only(const toml::table& table, std::initializer_list<std::string_view> keys,
            std::string_view what);

  // A text mapped to code page 437, at most max_length characters.
  std::optional<std::string> text(const toml::node& node, std::string_view what,
                                  std::size_t max_length = 255);
  std::optional<std::string> text(const toml::table& table, std::string_view key,
                                  std::size_t max_length = 255);
  std::optional<long long> integer(const toml::node& node, std::string_view what, long long low,
                                   long long high);
  std::optional<long long> integer(const toml::table& table, std::string_view key, long long low,
                                   long long high);
  std::optional<double> number(const toml::node& node, std::string_view what);
  std::optional<bool> boolean(const toml::table& table, std::string_view key);
  // A table { N = value } with N from low to high: each element in order.
  std::vector<std::pair<int, const toml::node*>> numbered(const toml::table& table,
                                                          std::string_view key, int low, int high);
  // [x, y] of a point on the 320x200 screen.
  std::optional<Place> place(const toml::table& table, std::string_view key);
  const toml::table* table(const toml::table& table, std::string_view key);
  const toml::array* array(const toml::table& table, std::string_view key);

 private:
  std::string file_;
  std::vector<Problem>& problems_;
};

// The line of a key of a table (the line of its value), or the table's own.
std::size_t key_line(const toml::table& table, std::string_view key);

}  // namespace controller
