// The session file: the durable machine a learner sits at. It holds the block
// image byte for byte with its string space, the machine state, the settings
// (lesson text file, printer, program directory, speed), the unread key script
// and what the last program did.
//
// A generation of the session (all integers little-endian):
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
// Files of versions 1 and 2 are one such generation. A file of version 3 or
// 4 holds two, each in a slot of its own (session_slots.h): a save writes the
// slot of the older one in place and flushes it once, so the generation
// before it stays whole whatever happens to the write, and a load takes the
// newer whole one. When the newer one is spoilt (a write that never reached
// the disk, a damaged disk) the load says so and names the way back to the
// one before it; it never goes back on its own. A file is made (the first
// save, or a save of a file of an earlier version, or of a session that has
// outgrown its slots) through a temporary beside the session (a new file of
// a random name, readable by its owner only), flushed to the disk (on tmpfs,
// which has none, it is not flushed) and renamed over it, with the
// generation the file held before kept in its second slot. A session path
// that is a symbolic link is followed: the file it leads to is written. A
// folder, a device or a FIFO is never read as a session nor replaced.
// A version 4 file keeps the key script in a region beside each slot
// (key_region.h), written only when the script changes: a save that only
// feeds keys writes where it has got to.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "frame/block.h"
#include "platform/key_region.h"
#include "platform/machine.h"

namespace platform {

inline constexpr std::uint32_t session_version = 2;  // of a file of one generation
// A session file is never larger (the key script is bounded, the rest small).
inline constexpr std::size_t max_session_bytes = 8u << 20;

enum class ProgramState { none, handed_over, waiting_for_key, fault, ended };

// The key script of a session file, left there: read a little at a time,
// each chunk checked as it is read. It holds the file open as it was loaded,
// so a file made anew in its place since does not change what it reads.
class KeyScriptFile {
 public:
  // Takes `fd` over.
  KeyScriptFile(int fd, std::uint64_t region, keyregion::Header head, std::string origin);
  ~KeyScriptFile();
  KeyScriptFile(const KeyScriptFile&) = delete;
  KeyScriptFile& operator=(const KeyScriptFile&) = delete;
  std::size_t length() const { return head_.length; }
  std::uint64_t identity() const { return head_.identity; }
  // Up to `count` bytes of the script from byte `from`; a SessionError
  // when they are damaged.
  std::string read(std::size_t from, std::size_t count) const;
  // Whether it reads the file `other` describes.
  bool same_file(const struct stat& other) const;

 private:
  int fd_;
  std::uint64_t region_;
  keyregion::Header head_;
  std::string origin_;
};

// How a load takes the key script: read whole, or left in the file.
enum class KeyScriptLoad { read, left_in_file };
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
  // Loaded with KeyScriptLoad::left_in_file from a version 4 file: the keys
  // not yet fed are those of `key_file` from byte key_file_start on (and
  // key_script_fed counts from there); key_script is then empty.
  std::shared_ptr<const KeyScriptFile> key_file;
  std::size_t key_file_start = 0;
  std::string last_program;
  ProgramState state = ProgramState::none;
  std::string fault;                // the last fault's message
  std::uint64_t printed_bytes = 0;  // bytes the printer took in this session
  std::string course;               // the compiled course the controller drives, "" for none
  // The printing of a program that has not handed over yet: "PROGRAM sending"
  // while its job goes to the printer ("PROGRAM sending@SIZE" for a file:
  // printer whose file held SIZE bytes before it), "PROGRAM done" once the
  // job ended whole; "" otherwise. A program started again over "done" does
  // not print its job a second time; over "sending@SIZE" it takes the file
  // back to SIZE bytes and prints the job whole.
  std::string print_job;
  std::uint64_t generation = 0;  // of the file it was loaded from
};

// A session file that cannot be used: the message says what is wrong.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A new session: every block byte 0 except true_cell -1, false_cell 0,
// text_colour_loc 78; the 80-column text screen, cleared, colour 7 on 0.
Session new_session();

// The newest save of a session file is damaged and the one before it is
// whole: the message says which, and how to go back to it.
class SessionDamaged : public SessionError {
 public:
  SessionDamaged(const std::string& message, std::uint64_t damaged, std::uint64_t previous)
      : SessionError(message), damaged_(damaged), previous_(previous) {}
  // 0 when the generation of the damaged save cannot be read.
  std::uint64_t damaged_generation() const { return damaged_; }
  std::uint64_t previous_generation() const { return previous_; }

 private:
  std::uint64_t damaged_;
  std::uint64_t previous_;
};

// The newest save; a SessionDamaged when it is spoilt and an earlier one is
// whole, a SessionError when nothing in the file can be used.
Session load_session(const std::filesystem::path& path, KeyScriptLoad keys = KeyScriptLoad::read);

// The cells and settings of a session, without its machine state or key
// script: what a look at one value needs.
struct SessionCells {
  frame::Block block;
  std::string lesson;
  std::string printer;
  std::string programs;
  double speed = 1.0;
  std::string key_script;  // of a file that keeps it among the settings
  std::string last_program;
  ProgramState state = ProgramState::none;
  std::string fault;
  std::uint64_t printed_bytes = 0;
  std::string course;
  std::string print_job;
};
// The newest save's cells: of a version 4 file, its header, the block and
// the sections after the machine state are read, each checked against its
// own checksum, and the machine state is neither read nor checked; any
// other file, or a save that does not read so, is loaded whole
// (load_session, with its errors).
SessionCells load_session_cells(const std::filesystem::path& path);

// The keys not yet fed, in key notation, wherever the session keeps them.
std::string unread_key_script(const Session& session);

// The whole save before a damaged newest one, and what is wrong with that one.
struct PreviousSave {
  Session session;
  std::uint64_t damaged_generation = 0;  // 0: not readable
  std::string damage;
};
// nullopt when the newest save is whole; a SessionError when no save is.
std::optional<PreviousSave> load_previous_session(const std::filesystem::path& path);
// Writes the session as the generation after session.generation (or after
// the newest in the file, when that is newer) and returns that generation.
std::uint64_t save_session(const std::filesystem::path& path, const Session& session);

// The generation of the session file at `path` as it is now, read from its
// header alone; nullopt when there is no session file there (or none that
// reads as one), a SessionError when it cannot be opened or read.
std::optional<std::uint64_t> session_generation(const std::filesystem::path& path);

// The file a session path leads to: a symbolic link followed to its target
// (a SessionError for a loop); the path itself otherwise.
std::filesystem::path session_target(const std::filesystem::path& path);

// Removes the temporaries that a writer killed while saving left beside the
// session (their process is gone); a run does this once at its start.
void remove_stale_temporaries(const std::filesystem::path& path);
// Removes every temporary beside the session: for the holder of its lock
// (session_lock.h), who alone makes them, any there is a leftover. The save
// that makes a file does this first.
void remove_leftover_temporaries(const std::filesystem::path& path);

// The serialised form, for tests and the benchmark.
std::string encode_session(const Session& session);
Session decode_session(std::string_view bytes, const std::string& origin);

}  // namespace platform
