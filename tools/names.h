// The names that `session set` and `session get` take: a cell of the block by
// its name (an array element as name[i]), a byte area, raw block bytes
// (raw:cell+OFFSET or raw:lower+OFFSET, with :LENGTH when reading), and the
// settings of the session.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/block.h"

namespace tools {

// A name or value that does not fit: the message says why; the command exits 2.
class NameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Setting { lesson, printer, programs, speed, course };
std::optional<Setting> find_setting(std::string_view name);

// One named cell or element, a byte area, or a raw range of the block image.
struct BlockPlace {
  frame::CellKind kind = frame::CellKind::number;
  std::size_t at = 0;    // absolute in the block image
  std::size_t size = 4;  // bytes: 4 for a cell, the whole area for a byte area
};

// A cell, an array element or a byte area by name; nullopt when no cell has
// that name. A whole array or a bad element number is a NameError.
std::optional<BlockPlace> find_block_cell(std::string_view name);

// raw:cell+OFFSET or raw:lower+OFFSET (decimal or 0x hex), `length` bytes
// from there; a range outside its area is a NameError. nullopt when the name
// does not start with "raw:".
std::optional<BlockPlace> find_raw(std::string_view name, std::size_t length);
// The same with the length in the name: raw:cell+OFFSET:LENGTH.
std::optional<BlockPlace> find_raw_with_length(std::string_view name);

}  // namespace tools
