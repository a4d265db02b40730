#include "tools/settings.h"

#include <array>

#include "tools/command.h"
#include "tools/names.h"
#include "tools/values.h"

namespace tools {

namespace {

bool printer_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::string printer_setting(std::string_view spec) {
  const std::string quoted = "printer \"" + std::string(spec) + "\": ";
  if (spec.starts_with("file:")) {
    const std::string_view path = spec.substr(5);
    if (path.empty()) throw NameError(quoted + "file: needs a path");
    return "file:" + absolute_path(path).string();
  }
  if (spec == "lp") return std::string(spec);
  if (spec.starts_with("lp:")) {
    if (!printer_name(spec.substr(3)))
      throw NameError(quoted +
                      "a printer name is letters, digits, \"_\", \"-\" and \".\", "
                      "not starting with \"-\"");
    return std::string(spec);
  }
  if (spec.starts_with("fail:")) {
    std::string_view rest = spec.substr(5);
    const auto at = rest.find('@');
    if (at != std::string_view::npos) {
      if (!parse_count(rest.substr(at + 1)))
        throw NameError(quoted +
                        "after \"@\" comes the number of bytes printed before the failure");
      rest = rest.substr(0, at);
    }
    static constexpr std::array<std::string_view, 4> codes{"24", "25", "27", "68"};
    for (const auto code : codes)
      if (rest == code) return std::string(spec);
    throw NameError(quoted + "the failure code is 24, 25, 27 or 68");
  }
  throw NameError(quoted + "write file:PATH, lp, lp:PRINTER, fail:CODE or fail:CODE@N");
}

}  // namespace tools
