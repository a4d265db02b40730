// The live part of a session that a front end is attached to: the machine
// state (screen memory, keyboard buffer, change counter) in a small shared
// mapping that every program of the session maps, as video memory and the
// keyboard buffer are on a PC, plus a queue of sounds for the front end to
// play. The durable session file is still written at every hand-over; a
// headless run has no mapping at all.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace platform {

inline constexpr std::uint64_t live_magic = 0x4556494C53525543ull;  // "CURSLIVE"
inline constexpr int sound_queue_length = 64;
inline constexpr int sound_text_length = 63;

enum class SoundKind : std::uint8_t { beep = 1, tune = 2 };

struct SoundEvent {
  SoundKind kind = SoundKind::beep;
  std::array<char, sound_text_length + 1> tune{};  // the tune text, NUL-ended
};

struct LiveArea {
  std::uint64_t magic = live_magic;
  std::uint32_t layout = sizeof(Machine);
  std::atomic<std::uint32_t> sound_head{0};   // next event the front end plays
  std::atomic<std::uint32_t> sound_tail{0};   // next free place
  std::atomic<std::uint32_t> keys_signal{0};  // bumped when keys arrive (a futex word)
  // Bumped when the program has a changed screen or a sound to show (a futex
  // word the front end waits on); `published_counter` is the machine's change
  // counter as last announced, kept across the programs of a run.
  std::atomic<std::uint32_t> news{0};
  std::uint64_t published_counter = 0;
  // Bumped each time the program starts to wait for a key with nothing in
  // the keyboard buffer (the news word wakes the front end): a client that
  // types a script learns when the next key is taken.
  std::atomic<std::uint32_t> waits{0};
  std::atomic<std::int32_t> program_pid{0};
  std::int32_t front_end_pid = 0;  // the process that made the area (the front end)
  std::array<char, 64> program{};  // the running program's name
  std::array<SoundEvent, sound_queue_length> sounds{};
  Machine machine{};
};

// A mapping of the live area of a file; unmapped when it goes.
class LiveMapping {
 public:
  // Creates (or replaces) the file with a live area holding `machine`; the
  // calling process is recorded as the front end.
  static LiveMapping create(const std::filesystem::path& path, const Machine& machine);
  // Maps an existing live area; throws std::runtime_error with the reason.
  static LiveMapping open(const std::filesystem::path& path);

  LiveMapping(LiveMapping&& other) noexcept;
  LiveMapping& operator=(LiveMapping&& other) noexcept;
  LiveMapping(const LiveMapping&) = delete;
  LiveMapping& operator=(const LiveMapping&) = delete;
  ~LiveMapping();

  LiveArea& area() { return *area_; }
  const LiveArea& area() const { return *area_; }

 private:
  explicit LiveMapping(LiveArea* area) : area_(area) {}
  LiveArea* area_ = nullptr;
};

// The file of the live area of a play of `session` by process `pid`: in the
// user's runtime folder when there is one, else beside the session.
std::filesystem::path live_area_path(const std::filesystem::path& session, long pid);
// Removes the live areas of `session` whose play is gone (killed before it
// could remove its own); a run and a play do this at their start.
void remove_stale_live_areas(const std::filesystem::path& session);
// The machine that a play of `session` shows at this moment (its live area),
// or nothing when no play holds the session: a run without a front end, or
// none at all, leaves the screen to the session file.
std::optional<Machine> played_machine(const std::filesystem::path& session);

// --- The front end's side ---------------------------------------------------
// Puts one key (one byte, or NUL and a scan code) into the keyboard buffer and
// wakes a program that waits for it; false when the buffer is full.
bool put_key(LiveArea& area, std::string_view key);
// Takes the next sound event; false when there is none.
bool take_sound(LiveArea& area, SoundEvent& event);

// --- The program's side ---------------------------------------------------
// Takes one key from the keyboard buffer ("" when none is waiting).
std::string take_key(Machine& machine);
// True while the front end that made the area is still running.
bool front_end_alive(const LiveArea& area);
// Blocks until keys_signal moves on from `seen`, or for at most `ms`
// milliseconds unless `ms` is no_timeout.
inline constexpr int no_timeout = -1;
void wait_for_keys(LiveArea& area, std::uint32_t seen, int ms);
// Queues a sound and wakes the front end.
void queue_sound(LiveArea& area, SoundKind kind, std::string_view tune);
// Wakes the front end when the screen changed since it was last told: called
// where the program pauses (a wait for keys, a delay, a hand-over), so that the
// front end sees each finished screen and no half-drawn one.
void publish_changes(LiveArea& area);
// Publishes the screen, counts one more wait for a key and wakes the front
// end: called once as a wait for a key finds the keyboard buffer empty.
void announce_wait(LiveArea& area);

}  // namespace platform
