/*
 * Answers from one constant table which buffers exist, which one a program uses and which ones can
 * hold a picture of a given size. The spans and pointers handed out refer to that table, so they
 * stay valid while the program runs.
 */
#include "course/picture_buffers.h"

#include <array>

#include "frame/block.h"
#include "modules/face-selection/face_selection.h"
#include "modules/picture-response/picture_response.h"
#include "modules/picture-set-page/picture_set.h"

namespace authoring {

namespace {

// The capacities come from the programs themselves where they publish them.
constexpr std::array buffers{
    PictureBuffer{"picture-response", "left speaker", picture_response::picture_1_capacity},
    PictureBuffer{"picture-response", "right speaker", picture_response::picture_2_capacity},
    PictureBuffer{"face-selection", "faces", faces::picture_capacity},
    PictureBuffer{"course-controller", "shared_picture", frame::cells::shared_picture.size},
    PictureBuffer{"picture-set-page", "captioned pictures", picture_set_page::picture_capacity},
    // The buffer of VEKO.SCR, the small picture drawn for every "*".
    PictureBuffer{"picture-text-page", "VEKO.SCR", 102},
};

}  // namespace

std::span<const PictureBuffer> picture_buffers() {
  return buffers;
}

// The search does not stop at the first match: the last entry of a program wins. For
// picture-response that is the right speaker, so the order of the table decides the result.
const PictureBuffer* picture_buffer_of(std::string_view program) {
  const PictureBuffer* found = nullptr;
  for (const PictureBuffer& buffer : buffers)
    if (buffer.program == program) found = &buffer;
  return found;
}

std::string buffers_fitting(std::size_t size) {
  std::string out;
  for (const PictureBuffer& buffer : buffers) {
    // A picture that fills a buffer exactly still fits: 102 bytes go into VEKO.SCR, 103 do not.
    if (size > buffer.capacity) continue;
    if (!out.empty()) out += ", ";
    out += std::string(buffer.program) + " " + std::string(buffer.picture) + " (" +
           std::to_string(buffer.capacity) + ")";
  }
  return out.empty() ? "none" : out;
}

}  // namespace authoring
