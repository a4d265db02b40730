// The session file: the durable machine a learner sits at. It holds the block
// image byte for byte with its string space, the machine state, the settings
// (lesson text file, printer, program directory, speed), the unread key script
// and what the last program did.
//
// Format (all integers little-endian):
//   magic "CRSESSN\x1A", u32 version, u32 payload length, u64 XXH3-64 checksum of the
//   generation and the payload, u64 generation (one more at every save; version 1 files
//   have none and read as generation 0), payload: sections of { u32 tag, u32 length, bytes },
//   each at most once:
//     'BLCK' the block image (17,152 bytes: lower area, then cell area)
//     'STRS' u32 next key, u32 count, then { u32 key, u32 length, bytes } each
//     'MACH' the machine state (sizeof(Machine) bytes, this build's layout)
//     'SETS' the settings and the run record as { u32 length, bytes } strings
//   written in the order BLCK, MACH, STRS, SETS (the fixed-size sections first,
//   which a load reads straight into place); a reader takes any order.
// A file is written to a temporary beside the session (a new file of a random
// name, readable by its owner only), flushed to the disk and renamed over it,
// so a reader finds either the old or the new session whole. A session path
// that is a symbolic link is followed: the file it leads to is replaced. A
// folder, a device or a FIFO is never read as a session nor replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "frame/block.h"
#include "platform/machine.h"

namespace platform {

inline constexpr std::uint32_t session_version = 2;
// A session file is never larger (the key script is bounded, the rest small).
inline constexpr std::size_t max_session_bytes = 8u << 20;

enum class ProgramState { none, handed_over, waiting_for_key, fault, ended };
std::string_view state_name(ProgramState state);

struct Session {
  frame::Block block;
  Machine machine = new_machine();
  std::string lesson;      // path of the lesson text file, "" for none
  std::string printer;     // printer destination: file:PATH, lp, lp:NAME, fail:CODE[@N]
  std::string programs;    // the program directory
  double speed = 1.0;      // milliseconds a delay step
  std::string key_script;  // the keys not yet fed, in key notation
  // Bytes at the start of key_script that were fed since the load; a save
  // writes the rest only, so a start neither parses nor copies the script.
  std::size_t key_script_fed = 0;
  std::string last_program;
  ProgramState state = ProgramState::none;
  std::string fault;                // the last fault's message
  std::uint64_t printed_bytes = 0;  // bytes the printer took in this session
  std::string course;               // the compiled course the controller drives, "" for none
  std::uint64_t generation = 0;     // of the file it was loaded from
};

// A session file that cannot be used: the message says what is wrong.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A new session: every block byte 0 except true_cell -1, false_cell 0,
// text_colour_loc 78; the 80-column text screen, cleared, colour 7 on 0.
Session new_session();

Session load_session(const std::filesystem::path& path);
// Writes the session as generation session.generation + 1 and returns that
// generation.
std::uint64_t save_session(const std::filesystem::path& path, const Session& session);

// The generation of the session file at `path` as it is now, read from its
// header alone; nullopt when there is no readable session file there.
std::optional<std::uint64_t> session_generation(const std::filesystem::path& path);

// The file a session path leads to: a symbolic link followed to its target
// (a SessionError for a loop); the path itself otherwise.
std::filesystem::path session_target(const std::filesystem::path& path);

// Removes the temporaries that a writer killed while saving left beside the
// session (their process is gone); a run does this once at its start.
void remove_stale_temporaries(const std::filesystem::path& path);

// The serialised form, for tests and the benchmark.
std::string encode_session(const Session& session);
Session decode_session(std::string_view bytes, const std::string& origin);

}  // namespace platform
