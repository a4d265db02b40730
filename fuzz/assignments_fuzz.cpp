// The assignments of `course session set` on any text. A session that takes
// an assignment must still save and load.
#include <cstdint>
#include <exception>
#include <string_view>

#include "frame/fault.h"
#include "platform/session.h"
#include "tools/assignments.h"
#include "tools/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const platform::Session fresh = platform::new_session();
  platform::Session session = fresh;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Up to four assignments, one a line.
  for (int n = 0; n < 4 && !text.empty(); ++n) {
    const std::size_t end = text.find('\n');
    const std::string_view one = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    try {
      tools::apply_assignment(session, one);
    } catch (const tools::NameError&) {
      return 0;
    } catch (const frame::Fault&) {
      return 0;
    }
  }
  static_cast<void>(platform::decode_session(platform::encode_session(session), "fuzz"));
  return 0;
}
