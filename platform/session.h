// The session file: the durable machine a learner sits at. It holds the block
// image byte for byte with its string space, the machine state, the settings
// (lesson text file, printer, program directory, speed), the unread key script
// and what the last program did.
//
// Format (all integers little-endian):
//   magic "CRSESSN\x1A", u32 version, u32 payload length, u64 XXH3-64 checksum of the payload,
//   payload: sections of { u32 tag, u32 length, bytes }:
//     'BLCK' the block image (17,152 bytes: lower area, then cell area)
//     'STRS' u32 next key, u32 count, then { u32 key, u32 length, bytes } each
//     'MACH' the machine state (sizeof(Machine) bytes, this build's layout)
//     'SETS' the settings and the run record as { u32 length, bytes } strings
// A file is written to a temporary beside the session, flushed to the disk and
// renamed over it, so a reader finds either the old or the new session whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "frame/block.h"
#include "platform/machine.h"

namespace platform {

inline constexpr std::uint32_t session_version = 1;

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
  std::string last_program;
  ProgramState state = ProgramState::none;
  std::string fault;                // the last fault's message
  std::uint64_t printed_bytes = 0;  // bytes the printer took in this session
  std::string course;               // the compiled course the controller drives, "" for none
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
void save_session(const std::filesystem::path& path, const Session& session);

// Removes the temporaries that a writer killed while saving left beside the
// session (their process is gone); a run does this once at its start.
void remove_stale_temporaries(const std::filesystem::path& path);

// The serialised form, for tests and the benchmark.
std::string encode_session(const Session& session);
Session decode_session(std::string_view bytes, const std::string& origin);

}  // namespace platform
