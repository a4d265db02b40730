/*
 * Shares one machine state between a front end and the programs of a session through a mapped
 * file. Keys travel to the program and sounds to the front end in rings whose heads and tails are
 * running counts: the writer stores the tail after the data with release order, the reader loads
 * it with acquire order. A counter word is then bumped and a futex wakes whoever waits on it. The
 * files carry the process id of the front end, by which dead areas are removed and a running play
 * is found from outside.
 */
#include "platform/live.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/session_lock.h"

namespace platform {

namespace {

// The words are shared between processes and handed to the kernel as futex words, so an atomic
// that needed a lock on the side would not do.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

[[noreturn]] void fail(const std::filesystem::path& path, const char* what) {
  throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

// The mapping is shared, so a write reaches every process that maps the file. It outlasts the
// descriptor, which both callers close once they have it.
LiveArea* map_file(int fd, const std::filesystem::path& path) {
  void* memory = mmap(nullptr, sizeof(LiveArea), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) fail(path, "cannot map the live session");
  return static_cast<LiveArea*>(memory);
}

// The futex call takes the address of a plain 32-bit word, not of an atomic.
std::uint32_t& word(std::atomic<std::uint32_t>& a) {
  return reinterpret_cast<std::uint32_t&>(a);
}

// Moves the news word on and wakes every front-end thread that waits on it.
void announce(LiveArea& area) {
  // The word moves before the wake: a waiter that has read the old value but does not sleep yet
  // then finds it changed and returns at once, instead of sleeping through the news.
  area.news.fetch_add(1, std::memory_order_release);
  syscall(SYS_futex, &word(area.news), FUTEX_WAKE, 1 << 30, nullptr, nullptr, 0);
}

}  // namespace

LiveMapping LiveMapping::create(const std::filesystem::path& path, const Machine& machine) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail(path, "cannot create the live session");
  // The file must have its full size before it is touched through the mapping; access to pages
  // past its end would raise SIGBUS.
  if (ftruncate(fd, sizeof(LiveArea)) != 0) {
    close(fd);
    fail(path, "cannot size the live session");
  }
  LiveArea* area = map_file(fd, path);
  close(fd);
  // Builds the area in place, which sets the magic, the layout and all counters to their starting
  // values; the caller's machine is copied over the default one afterwards.
  new (area) LiveArea();
  area->machine = machine;
  area->front_end_pid = static_cast<std::int32_t>(getpid());
  return LiveMapping(area);
}

LiveMapping LiveMapping::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fail(path, "cannot open the live session");
  // The size is checked before mapping, since reading the header of a file that is too short could
  // raise SIGBUS. The magic and the size of Machine can be checked only after it.
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size != static_cast<off_t>(sizeof(LiveArea))) {
    close(fd);
    throw std::runtime_error(path.string() + ": not a live session of this build");
  }
  LiveArea* area = map_file(fd, path);
  close(fd);
  if (area->magic != live_magic || area->layout != sizeof(Machine)) {
    munmap(area, sizeof(LiveArea));
    throw std::runtime_error(path.string() + ": not a live session of this build");
  }
  return LiveMapping(area);
}

// The source is left with null so that one object alone unmaps the area; area() must not be called
// on it afterwards.
LiveMapping::LiveMapping(LiveMapping&& other) noexcept : area_(other.area_) {
  other.area_ = nullptr;
}

LiveMapping& LiveMapping::operator=(LiveMapping&& other) noexcept {
  // Without this test a move onto itself would unmap the area and lose it.
  if (this != &other) {
    if (area_) munmap(area_, sizeof(LiveArea));
    area_ = other.area_;
    other.area_ = nullptr;
  }
  return *this;
}

LiveMapping::~LiveMapping() {
  if (area_) munmap(area_, sizeof(LiveArea));
}

namespace {

// Gives an empty path when the variable is unset or empty, or names something that is no writable
// folder; callers then use the session's own folder.
std::filesystem::path runtime_folder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::error_code error;
    if (std::filesystem::is_directory(runtime, error) && access(runtime, W_OK) == 0) return runtime;
  }
  return {};
}

// The live areas of a session in one folder: PREFIX + process id.
void remove_dead(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string digits = name.substr(prefix.size());
    // Files with anything but a plain process id after the prefix are left alone. Nine digits at
    // most keep the number within pid_t: 999999999 is below 2147483647.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // Signal 0 sends nothing and only tests for the process. Just ESRCH proves it gone; a process
    // of another user gives EPERM and its area stays.
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace

// For a.session and process 42 this is course-a.session.live-42 in the runtime folder, or the
// hidden .a.session.live-42 beside the session.
std::filesystem::path live_area_path(const std::filesystem::path& session, long pid) {
  const std::string name = session.filename().string() + ".live-" + std::to_string(pid);
  if (const std::filesystem::path runtime = runtime_folder(); !runtime.empty())
    return runtime / ("course-" + name);
  return session.parent_path() / ("." + name);
}

// Both places are searched, since an earlier play may have run without the runtime folder that
// this one has.
void remove_stale_live_areas(const std::filesystem::path& session) {
  const std::string name = session.filename().string() + ".live-";
  if (const std::filesystem::path runtime = runtime_folder(); !runtime.empty())
    remove_dead(runtime, "course-" + name);
  remove_dead(session.parent_path(), "." + name);
}

std::optional<Machine> played_machine(const std::filesystem::path& session) {
  // The lock file names the session's last owner; a play that owns it now
  // has its live area under that process id. The lock itself is not taken:
  // a play starting meanwhile must not find the session in use.
  const int fd = ::open(session_lock_path(session).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  // Zeroed and filled to one byte less than its size, so that strtol meets a NUL at the end.
  std::array<char, 32> text{};
  const ssize_t got = pread(fd, text.data(), text.size() - 1, 0);
  close(fd);
  if (got <= 0) return std::nullopt;
  char* end = nullptr;
  const long pid = std::strtol(text.data(), &end, 10);
  if (pid <= 0 || end == text.data() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
    return std::nullopt;
  const std::filesystem::path path = live_area_path(session, pid);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  try {
    const LiveMapping mapping = LiveMapping::open(path);
    // The area must name the same process as the lock file; otherwise it is not the area of the
    // session's owner.
    if (mapping.area().front_end_pid != pid) return std::nullopt;
    // A copy as the front ends take it: a program may be writing meanwhile.
    std::optional<Machine> machine(std::in_place);
    std::memcpy(static_cast<void*>(&*machine), &mapping.area().machine, sizeof(Machine));
    return machine;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Puts the key in whole or not at all. With tail 258 and head 3, 255 bytes wait: a one-byte key
// still fits and goes to place 258 % 256 = 2, an extended key of two bytes is refused. The
// unsigned difference stays right when the counts overflow.
bool put_key(LiveArea& area, std::string_view key) {
  Machine& m = area.machine;
  std::atomic_ref<std::uint32_t> tail(m.key_tail);
  std::atomic_ref<std::uint32_t> head(m.key_head);
  const std::uint32_t at = tail.load(std::memory_order_relaxed);
  if (at - head.load(std::memory_order_acquire) + key.size() > keyboard_capacity) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    m.keys[(at + i) % keyboard_capacity] = static_cast<std::uint8_t>(key[i]);
  // Stored after the bytes, so that a reader who sees the new tail also sees the key.
  tail.store(at + static_cast<std::uint32_t>(key.size()), std::memory_order_release);
  area.keys_signal.fetch_add(1, std::memory_order_release);
  syscall(SYS_futex, &word(area.keys_signal), FUTEX_WAKE, 1 << 30, nullptr, nullptr, 0);
  return true;
}

std::string take_key(Machine& m) {
  std::atomic_ref<std::uint32_t> tail(m.key_tail);
  std::atomic_ref<std::uint32_t> head(m.key_head);
  std::uint32_t at = head.load(std::memory_order_relaxed);
  const std::uint32_t end = tail.load(std::memory_order_acquire);
  if (at == end) return {};
  std::string key(1, static_cast<char>(m.keys[at++ % keyboard_capacity]));
  // An extended key leaves the ring as a pair, and the head moves once for both bytes, so no later
  // call starts at the scan code.
  if (key[0] == '\0' && at != end) key += static_cast<char>(m.keys[at++ % keyboard_capacity]);
  head.store(at, std::memory_order_release);
  return key;
}

// An area with no process recorded counts as attended.
bool front_end_alive(const LiveArea& area) {
  if (area.front_end_pid <= 0) return true;
  return kill(area.front_end_pid, 0) == 0 || errno != ESRCH;
}

// The kernel sleeps only if the word still equals `seen`, so the caller must read it before
// looking into the buffer. The wait can also end early, on a signal for instance, so the caller
// has to look again. 1500 ms become 1 s and 500000000 ns.
void wait_for_keys(LiveArea& area, std::uint32_t seen, int ms) {
  timespec timeout{ms / 1000, (ms % 1000) * 1000000L};
  syscall(SYS_futex, &word(area.keys_signal), FUTEX_WAIT, seen,
          ms == no_timeout ? nullptr : &timeout, nullptr, 0);
}

void queue_sound(LiveArea& area, SoundKind kind, std::string_view tune) {
  const std::uint32_t tail = area.sound_tail.load(std::memory_order_relaxed);
  // A full queue drops the new sound; the program does not wait for the front end.
  if (tail - area.sound_head.load(std::memory_order_acquire) >= sound_queue_length) return;
  SoundEvent& event = area.sounds[tail % sound_queue_length];
  event.kind = kind;
  // Cleared first, and at most 63 of the 64 bytes are copied, so the text keeps its NUL and
  // nothing of an older tune.
  event.tune.fill(0);
  std::memcpy(event.tune.data(), tune.data(),
              std::min<std::size_t>(tune.size(), sound_text_length));
  area.sound_tail.store(tail + 1, std::memory_order_release);
  announce(area);
}

void publish_changes(LiveArea& area) {
  const std::uint64_t counter =
      std::atomic_ref<std::uint64_t>(area.machine.change_counter).load(std::memory_order_relaxed);
  // An unchanged screen costs no system call.
  if (counter == area.published_counter) return;
  area.published_counter = counter;
  announce(area);
}

void announce_wait(LiveArea& area) {
  // Marks the screen as announced, so that a publish_changes() later in the same wait stays quiet.
  // The front end is woken even when the screen is unchanged, because the new wait count is news
  // too.
  area.published_counter =
      std::atomic_ref<std::uint64_t>(area.machine.change_counter).load(std::memory_order_relaxed);
  area.waits.fetch_add(1, std::memory_order_release);
  announce(area);
}

bool take_sound(LiveArea& area, SoundEvent& event) {
  const std::uint32_t head = area.sound_head.load(std::memory_order_relaxed);
  if (head == area.sound_tail.load(std::memory_order_acquire)) return false;
  event = area.sounds[head % sound_queue_length];
  // The head moves after the copy; earlier, the program could refill the place while it is being
  // read.
  area.sound_head.store(head + 1, std::memory_order_release);
  return true;
}

}  // namespace platform
