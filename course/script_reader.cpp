/*
 * Turns TOML nodes into checked values and gathers problems in a list instead of stopping, so one
 * pass over a script can report many. A getter looks its key up, checks the type, then the range
 * or length, and hands back an empty optional or a null pointer when it has nothing to give.
 * Absent keys are not reported, so a caller that requires a key must test for it itself. The list
 * belongs to the caller and has to outlive the reader.
 */
#include "course/script_reader.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace controller {

namespace {

std::string in_quotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The names carry their article so that they fit after "takes ..., not". Dates, times and
// date-times share the default case.
std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a text";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    default:
      return "a date or time";
  }
}

}  // namespace

std::string Problem::text() const {
  // A problem of the file as a whole (it is missing, say) has no line.
  if (line == 0) return file + ": " + reason;
  // Column 0 stands for an unknown column and is left out: a.toml:12:5: reason, or a.toml:12:
  // reason.
  if (column > 0)
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason;
  return file + ":" + std::to_string(line) + ": " + reason;
}

std::size_t key_line(const toml::table& table, std::string_view key) {
  const auto found = table.find(key);
  if (found != table.end()) {
    const std::size_t line = found->first.source().begin.line;
    if (line != 0) return line;
    return found->second.source().begin.line;
  }
  return table.source().begin.line;
}

void ScriptReader::fail(std::size_t line, std::string reason) {
  problems_.push_back({file_, line, std::move(reason)});
}

void ScriptReader::fail_in(std::string file, std::size_t line, std::string reason,
                           std::size_t column) {
  problems_.push_back({std::move(file), line, std::move(reason), column});
}

// Goes on after an unknown key, so one call reports each of them, with the list of known keys
// built anew for each message.
void ScriptReader::only(const toml::table& table, std::initializer_list<std::string_view> keys,
                        std::string_view what) {
  for (const auto& [key, value] : table) {
    if (std::find(keys.begin(), keys.end(), key.str()) != keys.end()) continue;
    std::string known;
    for (const std::string_view k : keys) known += (known.empty() ? "" : ", ") + std::string(k);
    fail(key.source().begin.line != 0 ? key.source().begin.line : line_of(value),
         "unknown key " + in_quotes(key.str()) + " in " + std::string(what) + " (known: " + known +
             ")");
  }
}

std::optional<std::string> ScriptReader::text(const toml::node& node, std::string_view what,
                                              std::size_t max_length) {
  const auto value = node.value<std::string>();
  if (!node.is_string() || !value) {
    fail(node, std::string(what) + " takes a text, not " + type_name(node));
    return std::nullopt;
  }
  std::string mapped;
  try {
    // An exception from the mapping becomes a problem at this node, so it does not end the reading
    // of the script.
    mapped = platform::utf8_to_cp437(*value);
  } catch (const std::exception& problem) {
    fail(node, std::string(what) + ": " + problem.what());
    return std::nullopt;
  }
  // The length is taken after the mapping, where a character is one byte; in UTF-8 an accented
  // letter would count as two.
  if (mapped.size() > max_length) {
    fail(node, std::string(what) + " is " + std::to_string(mapped.size()) +
                   " characters long; at most " + std::to_string(max_length) + " fit");
    return std::nullopt;
  }
  return mapped;
}

std::optional<std::string> ScriptReader::text(const toml::table& table, std::string_view key,
                                              std::size_t max_length) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  return text(*node, key, max_length);
}

std::optional<long long> ScriptReader::integer(const toml::node& node, std::string_view what,
                                               long long low, long long high) {
  if (!node.is_integer()) {
    fail(node, std::string(what) + " takes an integer, not " + type_name(node));
    return std::nullopt;
  }
  const long long value = node.value<long long>().value_or(0);
  if (value < low || value > high) {
    fail(node, std::string(what) + " is " + std::to_string(value) + "; it takes " +
                   std::to_string(low) + " to " + std::to_string(high));
    return std::nullopt;
  }
  return value;
}

std::optional<long long> ScriptReader::integer(const toml::table& table, std::string_view key,
                                               long long low, long long high) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  return integer(*node, key, low, high);
}

std::optional<double> ScriptReader::number(const toml::node& node, std::string_view what) {
  if (!node.is_integer() && !node.is_floating_point()) {
    fail(node, std::string(what) + " takes a number, not " + type_name(node));
    return std::nullopt;
  }
  const double value = node.value<double>().value_or(0.0);
  // Written as a negated test so that nan, which TOML allows and which fails both comparisons, is
  // refused along with inf. The bounds themselves are excluded.
  if (!(value > -1.0e30 && value < 1.0e30)) {
    fail(node, std::string(what) + " is out of the range of a number cell");
    return std::nullopt;
  }
  return value;
}

std::optional<bool> ScriptReader::boolean(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  if (!node->is_boolean()) {
    fail(*node, std::string(key) + " takes true or false, not " + type_name(*node));
    return std::nullopt;
  }
  return node->value<bool>();
}

// Returns pointers into the table, which must outlive them. A bad element is reported and left out
// while the rest are kept, so the result can be shorter than the table.
std::vector<std::pair<int, const toml::node*>> ScriptReader::numbered(const toml::table& table,
                                                                      std::string_view key, int low,
                                                                      int high) {
  std::vector<std::pair<int, const toml::node*>> out;
  const toml::node* node = table.get(key);
  if (!node) return out;
  const toml::table* elements = node->as_table();
  if (!elements) {
    fail(*node, std::string(key) + " takes a table of numbered elements, { N = value }, not " +
                    type_name(*node));
    return out;
  }
  for (const auto& [element, value] : *elements) {
    const std::string_view name = element.str();
    int n = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), n);
    // The whole key has to be used up: for "3x" the parse gives 3 but stops at the x, and an empty
    // key gives an error. With a range of 2 to 30, "1" and "31" are refused here as well.
    if (error != std::errc() || end != name.data() + name.size() || n < low || n > high) {
      fail(element.source().begin.line != 0 ? element.source().begin.line : line_of(value),
           std::string(key) + ": element " + in_quotes(name) + " is not a number from " +
               std::to_string(low) + " to " + std::to_string(high));
      continue;
    }
    out.emplace_back(n, &value);
  }
  return out;
}

std::optional<Place> ScriptReader::place(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  const toml::array* pair = node->as_array();
  if (!pair || pair->size() != 2 || !(*pair)[0].is_integer() || !(*pair)[1].is_integer()) {
    fail(*node, std::string(key) + " takes [x, y]");
    return std::nullopt;
  }
  // Both coordinates are read before either is tested, so [400, 250] yields two problems rather
  // than one.
  const auto x = integer((*pair)[0], std::string(key) + " x", 0, 319);
  const auto y = integer((*pair)[1], std::string(key) + " y", 0, 199);
  if (!x || !y) return std::nullopt;
  return Place{static_cast<int>(*x), static_cast<int>(*y)};
}

// Null means absent or of the wrong type. Just the second has been reported, and contains tells
// them apart.
const toml::table* ScriptReader::table(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (!node) return nullptr;
  if (!node->is_table()) {
    fail(*node, std::string(key) + " takes a table, not " + type_name(*node));
    return nullptr;
  }
  return node->as_table();
}

const toml::array* ScriptReader::array(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (!node) return nullptr;
  if (!node->is_array()) {
    fail(*node, std::string(key) + " takes an array, not " + type_name(*node));
    return nullptr;
  }
  return node->as_array();
}

}  // namespace controller
