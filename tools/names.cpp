/*
 * Turns the text of a name into a setting or into a place in the block image, without reading or
 * writing the block itself. A finder returns nullopt when the name is not of its sort, so that a
 * caller can try another, and throws NameError when the name has the right form but cannot be
 * used. The two raw finders differ only in where the length comes from and share place_raw, which
 * checks the range against its area.
 */
#include "tools/names.h"

#include <array>
#include <utility>

#include "tools/values.h"

namespace tools {

// The match is exact, so case matters and a shortened name is not found.
std::optional<Setting> find_setting(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Setting>, 5> settings{{
      {"lesson", Setting::lesson},
      {"printer", Setting::printer},
      {"programs", Setting::programs},
      {"speed", Setting::speed},
      {"course", Setting::course},
  }};
  for (const auto& [text, setting] : settings)
    if (text == name) return setting;
  return std::nullopt;
}

std::optional<BlockPlace> find_block_cell(std::string_view name) {
  std::string_view base = name;
  std::optional<std::size_t> element;
  // For "name[3]" the bracket is at 4 and the size is 7, so the base is "name" and the element
  // text is the 7 - 4 - 2 = 1 character after the bracket.
  if (const auto open = name.find('['); open != std::string_view::npos) {
    if (!name.ends_with(']')) return std::nullopt;
    base = name.substr(0, open);
    element = parse_count(name.substr(open + 1, name.size() - open - 2));
    // This comes before the cell is looked up, so a bad element number is an error even when no
    // cell has the base name.
    if (!element)
      throw NameError("\"" + std::string(name) + "\": the element number is not a number");
  }
  const frame::CellInfo* info = frame::find_cell(base);
  if (info == nullptr) return std::nullopt;
  if (info->array && !element)
    throw NameError("\"" + std::string(name) + "\" is an array: name an element, as " +
                    std::string(base) + "[1]");
  if (!info->array && element) throw NameError("\"" + std::string(base) + "\" is not an array");
  // A byte area is returned whole with its own size; the 4-byte steps below hold for the other
  // kinds.
  if (info->kind == frame::CellKind::bytes) return BlockPlace{info->kind, info->at, info->size};
  // A cell that is no array counts as element 0, so it can share the range check and the address
  // sum with arrays.
  const std::size_t index = element.value_or(0);
  if (index >= static_cast<std::size_t>(info->count))
    throw NameError("\"" + std::string(name) + "\": " + std::string(base) + " has elements 0 to " +
                    std::to_string(info->count - 1));
  // Elements lie 4 bytes apart: element 3 starts 12 bytes after the cell's own place.
  return BlockPlace{info->kind, info->at + 4 * index, 4};
}

namespace {

// With length_given empty, the length is taken from the text: "lower+0x10:4" gives the area
// "lower", offset 16 and length 4.
std::optional<BlockPlace> place_raw(std::string_view name, std::string_view rest,
                                    std::optional<std::size_t> length_given) {
  const auto plus = rest.find('+');
  if (plus == std::string_view::npos)
    throw NameError("\"" + std::string(name) + "\": write raw:cell+OFFSET or raw:lower+OFFSET");
  const std::string_view area = rest.substr(0, plus);
  std::string_view offset_text = rest.substr(plus + 1);
  std::size_t length = length_given.value_or(0);
  if (!length_given) {
    const auto colon = offset_text.find(':');
    if (colon == std::string_view::npos)
      throw NameError("\"" + std::string(name) +
                      "\": give the length, as raw:" + std::string(area) + "+OFFSET:LENGTH");
    const auto parsed = parse_count(offset_text.substr(colon + 1), true);
    if (!parsed) throw NameError("\"" + std::string(name) + "\": the length is not a number");
    length = *parsed;
    offset_text = offset_text.substr(0, colon);
  }
  std::size_t start = 0;
  std::size_t area_size = 0;
  // In the image the cell area comes right after the lower area, while offsets in a name count
  // from the start of their own area.
  if (area == "cell") {
    start = frame::lower_area_size;
    area_size = frame::cell_area_size;
  } else if (area == "lower") {
    area_size = frame::lower_area_size;
  } else {
    throw NameError("\"" + std::string(name) + "\": the area is \"cell\" or \"lower\"");
  }
  const auto offset = parse_count(offset_text, true);
  if (!offset)
    throw NameError("\"" + std::string(name) +
                    "\": the offset is not a number (decimal or 0x hex)");
  // The first test keeps the subtraction from wrapping below zero, and subtracting avoids an
  // overflow of offset plus length. In an area of 100 bytes, offset 96 takes a length of 4 but not
  // 5.
  if (*offset > area_size || length > area_size - *offset)
    throw NameError("\"" + std::string(name) + "\": " + std::to_string(length) +
                    " bytes at offset " + std::to_string(*offset) + " run past the " +
                    std::string(area) + " area of " + std::to_string(area_size) + " bytes");
  return BlockPlace{frame::CellKind::bytes, start + *offset, length};
}

}  // namespace

std::optional<BlockPlace> find_raw(std::string_view name, std::size_t length) {
  if (!name.starts_with("raw:")) return std::nullopt;
  return place_raw(name, name.substr(4), length);
}

std::optional<BlockPlace> find_raw_with_length(std::string_view name) {
  if (!name.starts_with("raw:")) return std::nullopt;
  return place_raw(name, name.substr(4), std::nullopt);
}

}  // namespace tools
