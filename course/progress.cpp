/*
 * Stores the learner's place in the course as a fixed little-endian record in the block image, and
 * reads it back. Writing puts the mark in front, and reading trusts the record only when the mark
 * and the phase are valid; otherwise the caller gets a default Progress with begun false. Both
 * directions use the same offsets, so a change to one needs the same change in the other.
 */
#include "course/progress.h"

#include <algorithm>
#include <string_view>

namespace controller {

namespace {

constexpr std::string_view mark = "CTL1";

// Goes from the highest byte down: the bytes 0x34 0x12 give 0x1234.
std::uint64_t get(const frame::Block::Image& image, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | image[at + static_cast<std::size_t>(i)];
  return value;
}

// Stores the lowest byte first and drops what does not fit: 70000 in two bytes is kept as 4464.
void put(frame::Block::Image& image, std::size_t at, int bytes, std::uint64_t value) {
  for (int i = 0; i < bytes; ++i)
    image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Progress read_progress(const frame::Block& block) {
  const frame::Block::Image& image = block.image();
  Progress progress;
  if (!std::equal(mark.begin(), mark.end(), image.begin() + progress_at)) return progress;
  const std::uint8_t phase = image[progress_at + 0x0C];
  // Checked before the cast, so progress.phase never holds a value outside the enum.
  if (phase > static_cast<std::uint8_t>(Phase::finished)) return progress;
  progress.begun = true;
  progress.course = get(image, progress_at + 0x04, 8);
  progress.phase = static_cast<Phase>(phase);
  progress.step = static_cast<int>(get(image, progress_at + 0x0E, 2));
  progress.resume = static_cast<int>(get(image, progress_at + 0x10, 2));
  progress.steps = static_cast<int>(get(image, progress_at + 0x12, 2));
  // The length byte can say up to 255; the limit keeps the read inside the 40-byte id field.
  const std::size_t length = std::min<std::size_t>(image[progress_at + 0x14], max_id_length);
  progress.id.assign(reinterpret_cast<const char*>(&image[progress_at + 0x15]), length);
  return progress;
}

std::string_view phase_name(Phase phase) {
  switch (phase) {
    case Phase::begin:
      return "to begin";
    case Phase::running:
      return "running";
    case Phase::handing_back:
      return "handing back";
    case Phase::finished:
      return "finished";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

// The begun flag is not consulted: any record written here reads back as begun.
void write_progress(frame::Block& block, const Progress& progress) {
  frame::Block::Image& image = block.image();
  std::copy(mark.begin(), mark.end(), image.begin() + progress_at);
  put(image, progress_at + 0x04, 8, progress.course);
  image[progress_at + 0x0C] = static_cast<std::uint8_t>(progress.phase);
  image[progress_at + 0x0D] = 0;
  put(image, progress_at + 0x0E, 2, static_cast<std::uint64_t>(progress.step));
  put(image, progress_at + 0x10, 2, static_cast<std::uint64_t>(progress.resume));
  put(image, progress_at + 0x12, 2, static_cast<std::uint64_t>(progress.steps));
  const std::size_t length = std::min(progress.id.size(), max_id_length);
  image[progress_at + 0x14] = static_cast<std::uint8_t>(length);
  // The whole field is blanked first, so a short id leaves nothing of a longer one written
  // earlier.
  std::fill_n(image.begin() + progress_at + 0x15, max_id_length, std::uint8_t{' '});
  std::copy_n(progress.id.begin(), length, image.begin() + progress_at + 0x15);
}

}  // namespace controller
