#include "platform/session.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "platform/checksum.h"
#include "platform/file_read.h"
#include "platform/io.h"
#include "platform/keys.h"
#include "platform/session_slots.h"

namespace platform {

namespace {

constexpr std::string_view magic{"CRSESSN\x1A", 8};
// Mark, version, payload length and checksum make 24 bytes; the later header adds the eight-byte
// generation and has 32.
constexpr std::size_t header_size_v1 = 8 + 4 + 4 + 8;
constexpr std::size_t header_size_v2 = header_size_v1 + 8;

constexpr std::uint32_t tag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(name[0]) | (static_cast<std::uint32_t>(name[1]) << 8) |
         (static_cast<std::uint32_t>(name[2]) << 16) | (static_cast<std::uint32_t>(name[3]) << 24);
}
constexpr std::uint32_t tag_block = tag("BLCK");
constexpr std::uint32_t tag_strings = tag("STRS");
constexpr std::uint32_t tag_machine = tag("MACH");
constexpr std::uint32_t tag_settings = tag("SETS");
constexpr std::uint32_t tag_key_reference = tag("KREF");

// Writes the low byte first whatever the machine's own byte order; Reader::u32() is its
// counterpart.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_string(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void put_section(std::string& out, std::uint32_t section_tag, std::string_view body) {
  put_u32(out, section_tag);
  put_string(out, body);
}

void put_u64(std::string& out, std::uint64_t value) {
  put_u32(out, static_cast<std::uint32_t>(value));
  put_u32(out, static_cast<std::uint32_t>(value >> 32));
}

// Reads a payload, with the origin in every complaint.
class Reader {
 public:
  // Keeps a view of the bytes and a reference to the origin, so both must outlive the reader.
  Reader(std::string_view bytes, const std::string& origin) : bytes_(bytes), origin_(origin) {}
  bool done() const { return at_ == bytes_.size(); }
  std::uint32_t u32(std::string_view what) {
    need(4, what);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value |= static_cast<std::uint32_t>(
                   static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]))
               << (8 * i);
    at_ += 4;
    return value;
  }
  std::string_view take(std::size_t length, std::string_view what) {
    need(length, what);
    const std::string_view out = bytes_.substr(at_, length);
    at_ += length;
    return out;
  }
  // The length is read first, as the argument, and take() then checks it against what is left
  // before anything is copied.
  std::string string(std::string_view what) { return std::string(take(u32(what), what)); }
  [[noreturn]] void fail(const std::string& why) const {
    throw SessionError(origin_ + ": damaged session file: " + why);
  }

 private:
  void need(std::size_t length, std::string_view what) const {
    // The position never passes the end, so the subtraction cannot wrap, whereas adding a huge
    // length to the position could.
    if (bytes_.size() - at_ < length) fail(std::string(what) + " is cut short");
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  const std::string& origin_;
};

// The machine state arrives as raw memory, so a field may hold any value. These ranges are what
// other code builds on: printing, for example, computes a cell index from the cursor without
// checking it. The reader serves only to word the complaint.
void check_machine(const Machine& m, Reader& reader) {
  const auto bad = [&](const std::string& what) { reader.fail("machine state: " + what); };
  if (m.mode != Mode::text && m.mode != Mode::graphics) bad("unknown screen mode");
  if (m.width != 40 && m.width != 80) bad("screen width " + std::to_string(m.width));
  if (m.mode == Mode::graphics && m.width != 40)
    bad("graphics screen of width " + std::to_string(m.width));
  if (m.cursor_row < 1 || m.cursor_row > text_rows)
    bad("cursor row " + std::to_string(m.cursor_row));
  if (m.cursor_column < 1 || m.cursor_column > m.width)
    bad("cursor column " + std::to_string(m.cursor_column));
  if (m.foreground > 31 || m.background > 15 || m.border > 15 || m.palette > 1 ||
      m.graphics_text > 3)
    bad("colour out of range");
  // OR-ing the pixels together leaves a value above 3 exactly when at least one pixel is above 3,
  // so a single comparison after the loop is enough.
  std::uint8_t high_bits = 0;
  for (const auto pixel : m.pixels) high_bits |= pixel;
  if (high_bits > 3) bad("pixel colour above 3");
  if (m.key_tail - m.key_head > keyboard_capacity) bad("keyboard buffer overfull");
  // A zero in the last place guarantees that reading such a text up to its terminator stays inside
  // the array.
  for (const auto& text : m.function_keys)
    if (text.back() != 0) bad("function key text not ended");
}

}  // namespace

std::string_view state_name(ProgramState state) {
  switch (state) {
    case ProgramState::none:
      return "none";
    case ProgramState::handed_over:
      return "handed over";
    case ProgramState::waiting_for_key:
      return "waiting for a key";
    case ProgramState::fault:
      return "fault";
    case ProgramState::ended:
      return "ended";
  }
  return "none";
}

Session new_session() {
  Session session;
  session.block.set(frame::cells::true_cell, -1);
  session.block.set(frame::cells::false_cell, 0);
  session.block.set(frame::cells::text_colour_loc, 78);
  return session;
}

namespace {

// What a version 4 save names as its key script, and where its bytes come
// from when its region is written.
struct KeyPlan {
  std::uint32_t length = 0;
  std::uint64_t identity = 0;
  std::uint32_t fed = 0;
  // The script left in the file the session was loaded from, when the save
  // goes to that file; else the script itself in `bytes`.
  const KeyScriptFile* file = nullptr;
  std::string bytes;
  std::string script() const { return file ? file->read(0, length) : bytes; }
};

// A session file as pieces: the small parts built here, the block image, the
// machine state and the key script where they lie, so that saving copies none.
// With a key plan, the payload of a version 4 slot: its three sums first and
// the key script named, not held; without, a version 2 file.
class Encoded {
 public:
  Encoded(const Session& session, std::uint64_t generation, const KeyPlan* plan = nullptr) {
    // Only the texts that a string cell refers to are written.
    const frame::Block& block = session.block;
    const std::vector<std::uint32_t> keys = block.referenced_keys();
    put_u32(block_head_, tag_block);
    put_u32(block_head_, static_cast<std::uint32_t>(frame::block_size));
    std::string strings;
    put_u32(strings, block.next_string_key());
    put_u32(strings, static_cast<std::uint32_t>(keys.size()));
    for (const auto key : keys) {
      put_u32(strings, key);
      put_string(strings, block.strings().at(key));
    }
    put_u32(machine_head_, tag_machine);
    put_u32(machine_head_, static_cast<std::uint32_t>(sizeof(Machine)));
    // The fixed-size sections first: a reader takes them straight into place.
    put_section(settings_head_, tag_strings, strings);

    std::string_view script;
    if (!plan) {
      if (session.key_file) {
        script_ = unread_key_script(session);
        script = script_;
      } else {
        script = std::string_view(session.key_script)
                     .substr(std::min(session.key_script_fed, session.key_script.size()));
      }
    }
    std::string before_script;
    put_string(before_script, session.lesson);
    put_string(before_script, session.printer);
    put_string(before_script, session.programs);
    // The shortest text that reads back as the same number.
    std::array<char, 32> speed{};
    const auto written = std::to_chars(speed.data(), speed.data() + speed.size(), session.speed);
    put_string(
        before_script,
        std::string_view(speed.data(), static_cast<std::size_t>(written.ptr - speed.data())));
    put_u32(before_script, static_cast<std::uint32_t>(script.size()));
    std::string after_script;
    put_string(after_script, session.last_program);
    put_u32(after_script, static_cast<std::uint32_t>(session.state));
    put_string(after_script, session.fault);
    put_string(after_script, std::to_string(session.printed_bytes));
    put_string(after_script, session.course);
    put_string(after_script, session.print_job);
    put_u32(settings_head_, tag_settings);
    put_u32(settings_head_,
            static_cast<std::uint32_t>(before_script.size() + script.size() + after_script.size()));
    settings_head_ += before_script;
    settings_tail_ = std::move(after_script);
    if (plan) {
      std::string reference;
      put_u32(reference, plan->length);
      put_u64(reference, plan->identity);
      put_u32(reference, plan->fed);
      put_section(settings_tail_, tag_key_reference, reference);
    }

    pieces_[2] = block_head_;
    pieces_[3] =
        std::string_view(reinterpret_cast<const char*>(block.image().data()), frame::block_size);
    pieces_[4] = machine_head_;
    pieces_[5] = std::string_view(reinterpret_cast<const char*>(&session.machine), sizeof(Machine));
    pieces_[6] = settings_head_;
    pieces_[7] = script;
    pieces_[8] = settings_tail_;
    std::string generation_bytes;
    put_u64(generation_bytes, generation);
    if (plan) {
      // The block section, the machine section, the rest.
      put_u64(sums_, checksum(std::array{pieces_[2], pieces_[3]}));
      put_u64(sums_, checksum(std::array{pieces_[4], pieces_[5]}));
      put_u64(sums_, checksum(std::array{pieces_[6], pieces_[7], pieces_[8]}));
      pieces_[1] = sums_;
      checksum_ = checksum(std::array{std::string_view(generation_bytes), pieces_[1]});
    } else {
      std::array<std::string_view, 8> checked{};
      checked[0] = generation_bytes;
      for (std::size_t i = 1; i < checked.size(); ++i) checked[i] = pieces_[i + 1];
      checksum_ = checksum(checked);
    }
    std::size_t length = 0;
    for (std::size_t i = 1; i < pieces_.size(); ++i) length += pieces_[i].size();
    length_ = length;
    header_ += magic;
    put_u32(header_, session_version);
    put_u32(header_, static_cast<std::uint32_t>(length));
    put_u64(header_, checksum_);
    header_ += generation_bytes;
    pieces_[0] = header_;
  }
  Encoded(const Encoded&) = delete;
  Encoded& operator=(const Encoded&) = delete;

  // The version 2 header, then the payload.
  const std::array<std::string_view, 9>& pieces() const { return pieces_; }
  std::size_t payload_length() const { return length_; }
  // Of the generation and the payload (a version 4 slot: and its sums).
  std::uint64_t payload_checksum() const { return checksum_; }

 private:
  std::string header_, sums_, block_head_, machine_head_, settings_head_, settings_tail_, script_;
  std::array<std::string_view, 9> pieces_{};
  std::uint64_t checksum_ = 0;
  std::size_t length_ = 0;
};

// The inverse of tag(), for messages.
std::string section_name(std::uint32_t section) {
  std::string name;
  for (int i = 0; i < 4; ++i) name += static_cast<char>((section >> (8 * i)) & 0xFF);
  return name;
}

// A decimal number of milliseconds a step: finite and not negative.
std::optional<double> speed_value(const std::string& text) {
  double value = 0;
  // from_chars also reads "inf" and "nan" and stops at the first foreign character, so both the
  // end and the value are tested: "1.5" passes, while "1.5ms", "-1" and "inf" do not.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0)
    return std::nullopt;
  return value;
}

// The count is stored as decimal text; one that does not fit 64 bits is refused like any other bad
// text.
std::optional<std::uint64_t> count_value(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <class Into>
void read_settings(Reader& body, Into& session) {
  session.lesson = body.string("settings");
  session.printer = body.string("settings");
  session.programs = body.string("settings");
  const std::string speed = body.string("settings");
  const auto speed_number = speed_value(speed);
  if (!speed_number)
    body.fail("the speed \"" + speed.substr(0, 40) +
              "\" is not a number of milliseconds a step (finite, not negative)");
  session.speed = *speed_number;
  session.key_script = body.string("settings");
  if (session.key_script.size() > max_key_script_bytes)
    body.fail("the key script holds " + std::to_string(session.key_script.size()) +
              " bytes, more than " + std::to_string(max_key_script_bytes));
  if (const std::string problem = check_keys(session.key_script); !problem.empty())
    body.fail("the key script does not read as keys: " + problem);
  session.last_program = body.string("settings");
  const std::uint32_t state = body.u32("settings");
  if (state > static_cast<std::uint32_t>(ProgramState::ended)) body.fail("unknown program state");
  session.state = static_cast<ProgramState>(state);
  session.fault = body.string("settings");
  const std::string printed = body.string("settings");
  const auto printed_number = count_value(printed);
  if (!printed_number)
    body.fail("the count of printed bytes \"" + printed.substr(0, 40) + "\" is not a number");
  session.printed_bytes = *printed_number;
  // Files written before the course setting existed end here.
  if (!body.done()) session.course = body.string("settings");
  // And before the print job existed.
  if (!body.done()) session.print_job = body.string("settings");
}

void read_strings(Reader& body, std::map<std::uint32_t, std::string>& strings,
                  std::uint32_t& next_key) {
  next_key = body.u32("string space");
  // No memory is reserved for the announced count, so an excessive one merely runs into the end of
  // the section and fails as cut short.
  const std::uint32_t count = body.u32("string space");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t key = body.u32("string");
    std::string text = body.string("string");
    // Key 0 is never accepted as the key of a text.
    if (key == 0 || text.size() > frame::max_string_length)
      body.fail("bad text in the string space");
    // emplace() leaves an existing entry alone and reports it, so a repeated key is an error and
    // does not replace the first text.
    if (!strings.emplace(key, std::move(text)).second)
      body.fail("the string key " + std::to_string(key) + " appears twice");
  }
  // New texts take the next key: it must be above every key in use, or a
  // new text would replace one that a cell still shows.
  if (!strings.empty() && next_key <= strings.rbegin()->first)
    body.fail("the next string key " + std::to_string(next_key) +
              " is not above the keys in use (up to " + std::to_string(strings.rbegin()->first) +
              ")");
}

// What a session file's header says, checked against the file's size.
struct Header {
  std::uint32_t version = 0;
  std::uint64_t checksum = 0;
  std::size_t size = 0;  // of the header itself
};

// `start` holds at least the first header_size_v2 bytes of the file, or the
// whole file when it is shorter; `file_size` is the size of the whole file.
Header read_header(std::string_view start, std::size_t file_size, const std::string& origin) {
  // The mark is tested before the length, so a foreign file is called just that, and only a file
  // with the right mark is called truncated.
  if (start.size() < magic.size() || start.substr(0, magic.size()) != magic)
    throw SessionError(origin + ": not a session file (it does not start with the session mark)");
  if (start.size() < header_size_v1)
    throw SessionError(origin + ": truncated session file (the header is cut short)");
  Reader reader(start.substr(magic.size(), header_size_v1 - magic.size()), origin);
  Header header;
  header.version = reader.u32("version");
  const std::uint32_t length = reader.u32("length");
  // The low half gets a statement of its own because the operands of | may be evaluated in either
  // order; two reads in one expression could swap the halves.
  const std::uint32_t checksum_low = reader.u32("checksum");
  header.checksum = checksum_low | (static_cast<std::uint64_t>(reader.u32("checksum")) << 32);
  if (header.version != session_version && header.version != 1)
    throw SessionError(origin + ": session file of format version " +
                       std::to_string(header.version) + "; this build reads versions 1 and " +
                       std::to_string(session_version));
  // Version 1 has no generation; its checksum covers the payload alone.
  header.size = header.version == 1 ? header_size_v1 : header_size_v2;
  // This has to come before the subtraction below, which would wrap for a file shorter than its
  // header.
  if (file_size < header.size)
    throw SessionError(origin + ": truncated session file (the header is cut short)");
  // The sizes must agree exactly, so extra bytes at the end are refused as well as missing ones.
  if (file_size - header.size != length)
    throw SessionError(origin + ": truncated session file (" + std::to_string(file_size) +
                       " bytes, the header announces " + std::to_string(length + header.size) +
                       ")");
  return header;
}

std::uint64_t generation_of(std::string_view generation_bytes, const std::string& origin) {
  if (generation_bytes.empty()) return 0;  // version 1
  Reader generation(generation_bytes, origin);
  const std::uint64_t low = generation.u32("generation");
  return low | (static_cast<std::uint64_t>(generation.u32("generation")) << 32);
}

// Reads the sections of a payload into a session, each at most once, and
// checks the whole when they are all read.
class SectionReader {
 public:
  // Fills the given session as it goes. After an exception that session is partly overwritten and
  // must be discarded, which the callers do by letting the exception pass.
  SectionReader(Session& session, const std::string& origin) : session_(session), origin_(origin) {}

  // Sections already in place in the session (read straight into it).
  void placed_block() { seen_.insert(tag_block); }
  // Counts the section as seen, so a second copy among the remaining sections is refused and
  // finish() does not miss it. The state gets the same checks as one read from a buffer.
  void placed_machine(Reader& where) {
    seen_.insert(tag_machine);
    check_machine(session_.machine, where);
  }

  void sections(std::string_view payload) {
    Reader reader(payload, origin_);
    while (!reader.done()) {
      const std::uint32_t section = reader.u32("section tag");
      Reader body(reader.take(reader.u32("section length"), "section"), origin_);
      if (!seen_.insert(section).second)
        reader.fail("the section " + section_name(section) + " appears twice");
      if (section == tag_block) {
        const auto image = body.take(frame::block_size, "block image");
        std::memcpy(session_.block.image().data(), image.data(), frame::block_size);
      } else if (section == tag_strings) {
        read_strings(body, strings_, next_key_);
      } else if (section == tag_machine) {
        const auto machine = body.take(sizeof(Machine), "machine state");
        if (!body.done()) body.fail("machine state of another layout");
        std::memcpy(&session_.machine, machine.data(), sizeof(Machine));
        check_machine(session_.machine, body);
      } else if (section == tag_settings) {
        read_settings(body, session_);
      } else if (section == tag_key_reference) {
        KeyReference reference;
        reference.length = body.u32("key script reference");
        const std::uint64_t low = body.u32("key script reference");
        reference.identity =
            low | (static_cast<std::uint64_t>(body.u32("key script reference")) << 32);
        reference.fed = body.u32("key script reference");
        if (reference.length > max_key_script_bytes || reference.fed > reference.length)
          body.fail("the key script reference is out of range");
        key_reference_ = reference;
      }
      // Sections of a later minor revision are skipped.
    }
  }

  // The key script a version 4 save names, if it names one.
  struct KeyReference {
    std::uint32_t length = 0;
    std::uint64_t identity = 0;
    std::uint32_t fed = 0;
  };
  const std::optional<KeyReference>& key_reference() const { return key_reference_; }

  void finish() {
    // A reader over no bytes, used only for its fail().
    const Reader reader({}, origin_);
    for (const auto section : {tag_block, tag_strings, tag_machine, tag_settings})
      if (!seen_.contains(section))
        reader.fail("the section " + section_name(section) + " is missing");
    // The texts go back into the block before the check, so that it sees the image and its strings
    // together.
    session_.block.restore_strings(std::move(strings_), next_key_);
    if (const std::string problem = session_.block.check_descriptors(); !problem.empty())
      reader.fail(problem);
  }

 private:
  Session& session_;
  const std::string& origin_;
  std::set<std::uint32_t> seen_;
  std::map<std::uint32_t, std::string> strings_;
  std::uint32_t next_key_ = 1;
  std::optional<KeyReference> key_reference_;
};

}  // namespace

// Writes the session's own generation, unlike save_session(), which writes the next one.
std::string encode_session(const Session& session) {
  const Encoded encoded(session, session.generation);
  std::string out;
  for (const auto piece : encoded.pieces()) out += piece;
  return out;
}

namespace {

// Decodes a whole session file into `session`, whose block image, machine
// state, settings and generation it sets (every section must be there).
void decode_into(std::string_view bytes, const std::string& origin, Session& session) {
  const Header header = read_header(bytes, bytes.size(), origin);
  // For version 1 this view is empty, so the checksum below covers the payload alone and the
  // generation reads as 0.
  const std::string_view generation_bytes =
      bytes.substr(header_size_v1, header.size - header_size_v1);
  const std::string_view payload = bytes.substr(header.size);
  // The checksum is compared before any section is parsed, so accidental damage is reported as
  // such and not as some odd field.
  if (checksum(std::array{generation_bytes, payload}) != header.checksum)
    throw SessionError(origin + ": damaged session file (the checksum does not match)");
  session.generation = generation_of(generation_bytes, origin);
  SectionReader reader(session, origin);
  reader.sections(payload);
  reader.finish();
}

}  // namespace

namespace {

// The file a session path leads to, and what lstat found there (st_mode 0
// when nothing is there).
std::filesystem::path target_of(const std::filesystem::path& path, struct stat& found) {
  // Links are followed by hand because saving ends in a rename, which would replace the link
  // itself and leave the file behind it untouched.
  std::filesystem::path at = path;
  // The bound ends a chain of links that leads back to itself.
  for (int depth = 0; depth < 40; ++depth) {
    found = {};
    // A path with nothing there is still an answer: for a link to a missing file it is that file's
    // path, where saving can create it.
    if (lstat(at.c_str(), &found) != 0) {
      found = {};
      return at;
    }
    if (!S_ISLNK(found.st_mode)) return at;
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(at, error);
    if (error) return at;
    // A relative link counts from the folder that holds it: /a/b/s pointing to ../c leads to /a/c.
    at = link.is_absolute() ? link : (at.parent_path() / link).lexically_normal();
  }
  throw SessionError(path.string() + ": too many levels of symbolic links");
}

}  // namespace

std::filesystem::path session_target(const std::filesystem::path& path) {
  struct stat found {};
  return target_of(path, found);
}

namespace {

// The descriptor of a file being read, closed however the reading ends.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  // Two copies would close the same descriptor number twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Checks no bounds: the caller must have at least four bytes from that position on.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// Reads from `fd` into the parts until they are full, the file ends, or a
// read that came short has brought `size` bytes (a short read of a regular
// file is its end: no second read to learn it); the number of bytes read, or
// -1 (errno set) on an error.
template <std::size_t N>
std::ptrdiff_t read_parts(int fd, std::array<iovec, N> parts, std::size_t size) {
  std::size_t have = 0;
  std::size_t first = 0;
  while (first < parts.size()) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    const ssize_t n = readv(fd, parts.data() + first, static_cast<int>(parts.size() - first));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    // One read may fill several parts and end inside another. With parts of 40 and 100 bytes and
    // 60 read, the first is passed and the second continues 20 bytes in, with 80 to go. The array
    // was taken by value, so the caller's parts keep their start and length.
    auto left = static_cast<std::size_t>(n);
    while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (first < parts.size()) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
    if (have == size && first < parts.size()) break;
  }
  return static_cast<std::ptrdiff_t>(have);
}

// Words the current errno, so it must be called before anything else can change it.
[[noreturn]] void cannot(const char* what, const std::string& origin) {
  throw SessionError(origin + ": cannot " + what + " the session file: " + std::strerror(errno));
}

// Where the bytes of a session file come from: the file itself, or memory.
// read(offset, parts) fills the parts from `offset` on and returns how many
// bytes it put there (fewer at the end of the file), or -1 with errno set.
using ReadAt = std::function<std::ptrdiff_t(std::uint64_t, std::span<iovec>)>;

ReadAt file_reader(int fd);

keyregion::ReadExact exact_reader(const ReadAt& read, const std::string& origin) {
  return [&read, &origin](std::uint64_t offset, char* into, std::size_t size) {
    std::array part{iovec{into, size}};
    const std::ptrdiff_t got = read(offset, part);
    if (got < 0) cannot("read", origin);
    return static_cast<std::size_t>(got) == size;
  };
}

// Where a slot lies, and how its key script is taken.
struct SlotPlace {
  slots::Layout layout;
  int slot = 0;
  KeyScriptLoad keys = KeyScriptLoad::read;
  int fd = -1;  // the file, for a key script left in it
};

// What is wrong with the three sums of a version 4 payload whose sections
// are `sections`; "" when they fit.
std::string sums_problem(std::string_view sums, std::string_view sections) {
  std::array<std::string_view, 3> parts{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    if (sections.size() - at < 8) return "the save is cut short";
    const std::size_t length = u32_at(sections, at + 4);
    if (sections.size() - at - 8 < length) return "the save is cut short";
    parts[i] = sections.substr(at, 8 + length);
    at += 8 + length;
  }
  parts[2] = sections.substr(at);
  for (std::size_t i = 0; i < 3; ++i) {
    std::string expected;
    put_u64(expected, checksum(std::array{parts[i]}));
    if (sums.substr(8 * i, 8) != expected) return "the checksum does not match";
  }
  return {};
}

// The key script a version 4 save names, taken as `place` asks; "" when it
// is whole, else what is wrong.
std::string take_key_script(const ReadAt& read, const SlotPlace& place, const SectionReader& reader,
                            Session& session, const std::string& origin) {
  const auto& reference = reader.key_reference();
  if (!reference) return "the section KREF is missing";
  if (reference->length == 0) return {};
  if (!session.key_script.empty()) return "the settings hold a key script beside the one named";
  if (keyregion::size_for(reference->length) > place.layout.key_capacity)
    return "the key script named is larger than its region";
  const std::uint64_t region = slots::key_region_offset(place.layout, place.slot);
  const keyregion::ReadExact exact = exact_reader(read, origin);
  std::string head_bytes(keyregion::header_size, '\0');
  keyregion::Header head;
  if (!exact(region, head_bytes.data(), head_bytes.size()) ||
      !keyregion::parse_header(head_bytes, head) || head.length != reference->length ||
      head.identity != reference->identity)
    return "its key script is not in its key region";
  if (place.keys == KeyScriptLoad::left_in_file && place.fd >= 0) {
    const int fd = fcntl(place.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) cannot("read", origin);
    session.key_file = std::make_shared<const KeyScriptFile>(fd, region, head, origin);
    session.key_file_start = reference->fed;
    return {};
  }
  std::string damage;
  session.key_script =
      keyregion::read_script(exact, region, head, reference->fed, head.length, damage);
  if (!damage.empty()) return damage;
  if (const std::string problem = check_keys(session.key_script); !problem.empty())
    return "the key script does not read as keys: " + problem;
  return {};
}

// One slot's generation read into `session` (into place where the payload
// is laid out as this build writes it); "" when it is whole, else what is
// wrong with it.
std::string read_slot(const ReadAt& read, const SlotPlace& place, const slots::SlotHeader& head,
                      Session& session, const std::string& origin) {
  constexpr std::size_t section_head = 8;
  const bool summed = place.layout.version == slots::version;
  const std::size_t sums_size = summed ? slots::sums_size : 0;
  const std::size_t fixed =
      sums_size + section_head + frame::block_size + section_head + sizeof(Machine);
  const std::size_t length = head.length;
  std::string generation_bytes;
  put_u64(generation_bytes, head.generation);
  std::array<char, slots::sums_size> sums{};
  std::array<char, section_head> block_head{};
  std::array<char, section_head> machine_head{};
  const std::size_t rest_size = length >= fixed ? length - fixed : length;
  const std::unique_ptr<char[]> rest(new char[rest_size + 1]);
  std::ptrdiff_t have = 0;
  const std::uint64_t at =
      slots::slot_offset(place.layout.capacity, place.slot) + slots::slot_header_size;
  std::array parts{iovec{sums.data(), sums_size},
                   iovec{block_head.data(), block_head.size()},
                   iovec{session.block.image().data(), frame::block_size},
                   iovec{machine_head.data(), machine_head.size()},
                   iovec{&session.machine, sizeof(Machine)},
                   iovec{rest.get(), rest_size}};
  const std::span<iovec> into =
      length >= fixed ? std::span<iovec>(parts) : std::span<iovec>(parts).subspan(5);
  have = read(at, into);
  if (have < 0) cannot("read", origin);
  if (static_cast<std::size_t>(have) != length) return "the save is cut short";
  std::string_view rest_bytes(rest.get(), rest_size);
  const std::string_view block_head_bytes(block_head.data(), block_head.size());
  const std::string_view machine_head_bytes(machine_head.data(), machine_head.size());
  const std::string_view block_bytes(reinterpret_cast<const char*>(session.block.image().data()),
                                     frame::block_size);
  const std::string_view machine_bytes(reinterpret_cast<const char*>(&session.machine),
                                       sizeof(Machine));
  const bool in_place = length >= fixed;
  std::string_view sums_bytes(sums.data(), sums_size);
  if (summed && !in_place) {
    if (rest_bytes.size() < slots::sums_size) return "the save is cut short";
    sums_bytes = rest_bytes.substr(0, slots::sums_size);
    rest_bytes = rest_bytes.substr(slots::sums_size);
  }
  if (summed) {
    if (checksum(std::array{std::string_view(generation_bytes), sums_bytes}) != head.checksum)
      return "the checksum does not match";
    if (in_place) {
      std::string found;
      put_u64(found, checksum(std::array{block_head_bytes, block_bytes}));
      put_u64(found, checksum(std::array{machine_head_bytes, machine_bytes}));
      put_u64(found, checksum(std::array{rest_bytes}));
      // Laid out otherwise, the sums are of other sections: checked below.
      if (found != sums_bytes && u32_at(block_head_bytes, 4) == frame::block_size &&
          u32_at(machine_head_bytes, 4) == sizeof(Machine))
        return "the checksum does not match";
    } else if (const std::string problem = sums_problem(sums_bytes, rest_bytes); !problem.empty()) {
      return problem;
    }
  } else {
    const std::uint64_t sum =
        in_place ? checksum(std::array{std::string_view(generation_bytes), block_head_bytes,
                                       block_bytes, machine_head_bytes, machine_bytes, rest_bytes})
                 : checksum(std::array{std::string_view(generation_bytes), rest_bytes});
    if (sum != head.checksum) return "the checksum does not match";
  }
  try {
    session.generation = head.generation;
    SectionReader reader(session, origin);
    if (in_place && u32_at(block_head_bytes, 0) == tag_block &&
        u32_at(block_head_bytes, 4) == frame::block_size &&
        u32_at(machine_head_bytes, 0) == tag_machine &&
        u32_at(machine_head_bytes, 4) == sizeof(Machine)) {
      reader.placed_block();
      Reader machine_state({}, origin);
      reader.placed_machine(machine_state);
      reader.sections(rest_bytes);
    } else if (in_place) {
      // Laid out otherwise: the payload put together again and read whole.
      std::string payload;
      payload.reserve(length);
      for (const auto piece :
           {block_head_bytes, block_bytes, machine_head_bytes, machine_bytes, rest_bytes})
        payload += piece;
      if (summed)
        if (const std::string problem = sums_problem(sums_bytes, payload); !problem.empty())
          return problem;
      reader.sections(payload);
    } else {
      reader.sections(rest_bytes);
    }
    reader.finish();
    if (summed) return take_key_script(read, place, reader, session, origin);
  } catch (const SessionError& problem) {
    const std::string what = problem.what();
    const std::string lead = origin + ": damaged session file: ";
    return what.starts_with(lead) ? what.substr(lead.size()) : what;
  }
  return {};
}

struct SlotHeads {
  std::array<slots::SlotKind, 2> kind{};
  std::array<slots::SlotHeader, 2> head{};
  std::array<std::string, 2> raw;
};

SlotHeads read_slot_heads(const ReadAt& read, std::uint64_t capacity, const std::string& origin) {
  SlotHeads heads;
  for (int slot = 0; slot < 2; ++slot) {
    std::string& raw = heads.raw[static_cast<std::size_t>(slot)];
    raw.assign(slots::slot_header_size, '\0');
    std::array part{iovec{raw.data(), raw.size()}};
    const std::ptrdiff_t got = read(slots::slot_offset(capacity, slot), part);
    if (got < 0) cannot("read", origin);
    if (static_cast<std::size_t>(got) != raw.size()) raw.assign(raw.size(), '\xFF');
    heads.kind[static_cast<std::size_t>(slot)] =
        slots::parse_slot_header(raw, capacity, heads.head[static_cast<std::size_t>(slot)]);
  }
  return heads;
}

// The layout of a version 3 or 4 file whose first bytes are `start`,
// checked against the file's size.
slots::Layout slot_layout(std::string_view start, std::uint64_t file_size,
                          const std::string& origin) {
  if (start.size() < slots::file_header_size)
    throw SessionError(origin + ": truncated session file (the header is cut short)");
  const slots::Layout layout = slots::parse_layout(start);
  if (layout.capacity == 0)
    throw SessionError(origin + ": damaged session file (the file header is damaged)");
  if (file_size != slots::file_size(layout))
    throw SessionError(origin + ": truncated session file (" + std::to_string(file_size) +
                       " bytes, the header announces " + std::to_string(slots::file_size(layout)) +
                       ")");
  return layout;
}

// The newest whole generation of a version 3 or 4 file. When a newer save
// is spoilt and an earlier one whole, that is a SessionDamaged, or, with
// `previous` given, the earlier one, with what was lost in `previous`.
// `keys` and `fd` say how the key script is taken (SlotPlace).
void load_slots(const ReadAt& read, const slots::Layout& layout, Session& session,
                const std::string& origin, PreviousSave* previous,
                KeyScriptLoad keys = KeyScriptLoad::read, int fd = -1) {
  const std::uint64_t capacity = layout.capacity;
  const auto place = [&](int slot) { return SlotPlace{layout, slot, keys, fd}; };
  for (int attempt = 0;; ++attempt) {
    const SlotHeads heads = read_slot_heads(read, capacity, origin);
    std::vector<int> order;
    for (int slot = 0; slot < 2; ++slot)
      if (heads.kind[static_cast<std::size_t>(slot)] == slots::SlotKind::whole_header)
        order.push_back(slot);
    if (order.size() == 2 && heads.head[1].generation > heads.head[0].generation)
      std::swap(order[0], order[1]);
    if (order.empty()) {
      const bool none_written =
          heads.kind[0] == slots::SlotKind::empty && heads.kind[1] == slots::SlotKind::empty;
      throw SessionError(origin + ": damaged session file (" +
                         (none_written ? "it holds no save" : "no save in it is readable") + ")");
    }
    const auto newest = static_cast<std::size_t>(order[0]);
    const std::size_t other = 1 - newest;
    std::string damage = read_slot(read, place(order[0]), heads.head[newest], session, origin);
    // A reader that met a save being written looks again.
    if (!damage.empty() && attempt < 3 &&
        read_slot_heads(read, capacity, origin).raw != heads.raw) {
      session = Session{};
      continue;
    }
    std::uint64_t lost = 0;  // 0: the generation of the spoilt save is not known
    if (!damage.empty()) {
      lost = heads.head[newest].generation;
      std::string earlier = "there is no earlier save";
      if (order.size() == 2) {
        session = Session{};
        earlier = read_slot(read, place(order[1]), heads.head[other], session, origin);
      }
      if (!earlier.empty())
        throw SessionError(origin + ": damaged session file (the last save, generation " +
                           std::to_string(lost) + ": " + damage +
                           "; the one before it: " + earlier + ")");
    } else if (heads.kind[other] == slots::SlotKind::damaged_header) {
      // A save whose header does not read may have been a newer one.
      damage = "its header does not read";
    } else {
      return;
    }
    const std::string what = lost != 0 ? "the last save of the session (generation " +
                                             std::to_string(lost) + ") is damaged (" + damage + ")"
                                       : "a save of the session is damaged (" + damage + ")";
    if (!previous)
      throw SessionDamaged(origin + ": " + what + "; the save before it (generation " +
                               std::to_string(session.generation) +
                               ") is whole: \"course session recover " + origin + "\" puts it back",
                           lost, session.generation);
    previous->damaged_generation = lost;
    previous->damage = damage;
    return;
  }
}

ReadAt memory_reader(std::string_view bytes) {
  return [bytes](std::uint64_t offset, std::span<iovec> parts) -> std::ptrdiff_t {
    std::size_t have = 0;
    std::uint64_t at = offset;
    for (const iovec& part : parts) {
      if (at >= bytes.size()) break;
      const std::size_t n = std::min<std::size_t>(part.iov_len, bytes.size() - at);
      std::memcpy(part.iov_base, bytes.data() + at, n);
      have += n;
      at += n;
      if (n < part.iov_len) break;
    }
    return static_cast<std::ptrdiff_t>(have);
  };
}

ReadAt file_reader(int fd) {
  return [fd](std::uint64_t offset, std::span<iovec> given) -> std::ptrdiff_t {
    std::vector<iovec> parts(given.begin(), given.end());
    std::size_t have = 0;
    std::size_t first = 0;
    while (first < parts.size()) {
      if (parts[first].iov_len == 0) {
        ++first;
        continue;
      }
      const ssize_t n = preadv(fd, parts.data() + first, static_cast<int>(parts.size() - first),
                               static_cast<off_t>(offset + have));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
      auto left = static_cast<std::size_t>(n);
      while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
      if (first < parts.size()) {
        parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
        parts[first].iov_len -= left;
      }
    }
    return static_cast<std::ptrdiff_t>(have);
  };
}

bool in_slots(std::uint32_t version) {
  return version == slots::version || version == slots::version_3;
}

std::uint32_t version_of(std::string_view start) {
  return start.size() >= 12 && start.substr(0, magic.size()) == magic ? u32_at(start, 8) : 0;
}

// A session file as this build writes it (the block image and the machine
// state first): those two read straight into the session, the rest into a
// small buffer, the checksum taken over what was read. False, with nothing
// thrown, when the file is laid out otherwise (an earlier build's, or too
// short for it): the caller reads it whole instead.
bool load_in_place(int fd, std::size_t size, Session& session, const std::string& origin) {
  constexpr std::size_t section_head = 8;
  constexpr std::size_t fixed =
      header_size_v2 + section_head + frame::block_size + section_head + sizeof(Machine);
  // Also keeps the subtraction for the rest below from wrapping.
  if (size < fixed) return false;
  std::array<char, header_size_v2 + section_head> head{};
  std::array<char, section_head> machine_head{};
  const std::size_t rest_size = size - fixed;
  // One byte more than the file holds, so that a file that grew is seen.
  const std::unique_ptr<char[]> rest(new char[rest_size + 1]);
  // The parts are in file order: header with the block's tag and length, block image, the
  // machine's tag and length, machine state, and the rest. The bytes land in the session before
  // anything about them is verified.
  const std::ptrdiff_t have = read_parts(
      fd,
      std::array{iovec{head.data(), head.size()},
                 iovec{session.block.image().data(), frame::block_size},
                 iovec{machine_head.data(), machine_head.size()},
                 iovec{&session.machine, sizeof(Machine)}, iovec{rest.get(), rest_size + 1}},
      size);
  if (have < 0) cannot("read", origin);
  if (static_cast<std::size_t>(have) > size)
    throw SessionError(origin + ": the session file changed while it was read");
  // Fewer bytes than expected: the caller reads again and reports what it then finds.
  if (static_cast<std::size_t>(have) != size) return false;
  const std::string_view head_bytes(head.data(), head.size());
  const std::string_view machine_head_bytes(machine_head.data(), machine_head.size());
  const Header header = read_header(head_bytes, size, origin);
  // Only if tags and lengths stand where this layout puts them do the bytes just read belong where
  // they landed. Otherwise the caller decodes the whole file over them.
  if (header.version != session_version || u32_at(head_bytes, header_size_v2) != tag_block ||
      u32_at(head_bytes, header_size_v2 + 4) != frame::block_size ||
      u32_at(machine_head_bytes, 0) != tag_machine ||
      u32_at(machine_head_bytes, 4) != sizeof(Machine))
    return false;
  const std::string_view generation_bytes = head_bytes.substr(header_size_v1, 8);
  const std::string_view rest_bytes(rest.get(), rest_size);
  // The bytes are divided differently here than in saving, which uses eight pieces, or in
  // decode_into(), which uses two. Their order is the same, and checksum() must give the same
  // result however they are divided.
  const std::uint64_t sum = checksum(
      std::array{generation_bytes, head_bytes.substr(header_size_v2),
                 std::string_view(reinterpret_cast<const char*>(session.block.image().data()),
                                  frame::block_size),
                 machine_head_bytes,
                 std::string_view(reinterpret_cast<const char*>(&session.machine), sizeof(Machine)),
                 rest_bytes});
  if (sum != header.checksum)
    throw SessionError(origin + ": damaged session file (the checksum does not match)");
  session.generation = generation_of(generation_bytes, origin);
  SectionReader reader(session, origin);
  // The block and the machine state are already in the session; the remaining sections supply the
  // strings and the settings, and finish() insists on all four.
  reader.placed_block();
  Reader machine_state({}, origin);
  reader.placed_machine(machine_state);
  reader.sections(rest_bytes);
  reader.finish();
  return true;
}

}  // namespace

namespace {

// Opens a session file for reading: its descriptor, and its size in `size`.
int open_session(const std::filesystem::path& path, std::size_t& size) {
  const std::string origin = path.string();
  struct stat info {};
  int fd = -1;
  try {
    fd = open_regular_file(path, &info);
  } catch (const FileReadError& problem) {
    if (problem.kind() == FileReadError::Kind::not_regular && stat(path.c_str(), &info) == 0)
      throw SessionError(origin + " is " + std::string(file_type_name(info.st_mode)) +
                         ", not a session file");
    throw SessionError(origin + ": cannot open the session file: " + problem.reason());
  }
  size = static_cast<std::size_t>(info.st_size);
  // Two slots and two key regions, each with room to grow.
  if (size > 3 * max_session_bytes + 2 * keyregion::capacity_for(max_key_script_bytes)) {
    close(fd);
    throw SessionError(origin + ": not a session file (it holds " + std::to_string(size) +
                       " bytes, more than a session file can)");
  }
  return fd;
}

// The first bytes of a file (fewer when it is shorter).
std::string start_of(int fd, const std::string& origin) {
  std::string start(slots::file_header_size, '\0');
  std::array part{iovec{start.data(), start.size()}};
  const std::ptrdiff_t got = file_reader(fd)(0, part);
  if (got < 0) cannot("read", origin);
  start.resize(static_cast<std::size_t>(got));
  return start;
}

}  // namespace

Session load_session(const std::filesystem::path& path, KeyScriptLoad keys) {
  const std::string origin = path.string();
  std::size_t size = 0;
  const OpenFile file(open_session(path, size));
  const int fd = file.fd();
  // The one session returned: it is built in the caller's place, never copied.
  Session session;
  if (const std::string start = start_of(fd, origin); in_slots(version_of(start))) {
    load_slots(file_reader(fd), slot_layout(start, size, origin), session, origin, nullptr, keys,
               fd);
    return session;
  }
  if (size > max_session_bytes)
    throw SessionError(origin + ": not a session file (it holds " + std::to_string(size) +
                       " bytes, more than a session file can)");
  if (load_in_place(fd, size, session, origin)) return session;
  // Laid out otherwise: one read of the whole file, from its start, into a
  // buffer that is not cleared first.
  std::unique_ptr<char[]> bytes(new char[size + 1]);
  std::size_t have = 0;
  for (;;) {
    const ssize_t n = pread(fd, bytes.get() + have, size + 1 - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannot("read", origin);
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    if (have > size) throw SessionError(origin + ": the session file changed while it was read");
    // A short read of a regular file is its end: no second read to learn it.
    if (have == size) break;
  }
  // Into the same session: a second one would be a copy of its size on the stack.
  decode_into(std::string_view(bytes.get(), have), origin, session);
  return session;
}

std::optional<PreviousSave> load_previous_session(const std::filesystem::path& path) {
  const std::string origin = path.string();
  std::size_t size = 0;
  const OpenFile file(open_session(path, size));
  const std::string start = start_of(file.fd(), origin);
  if (!in_slots(version_of(start))) {
    load_session(path);  // a file of one generation: whole, or a SessionError
    return std::nullopt;
  }
  PreviousSave previous;
  load_slots(file_reader(file.fd()), slot_layout(start, size, origin), previous.session, origin,
             &previous);
  if (previous.damage.empty()) return std::nullopt;
  return previous;
}

std::optional<std::uint64_t> session_generation(const std::filesystem::path& path) {
  const int fd = io::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  if (fd < 0) cannot("open", path.string());
  const OpenFile file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string header;
  try {
    header = start_of(fd, path.string());
  } catch (const SessionError&) {
    return std::nullopt;
  }
  const std::uint32_t version = version_of(header);
  if (version == 1) return 0;
  if (version == session_version && header.size() >= header_size_v2)
    return generation_of(header.substr(header_size_v1, 8), path.string());
  if (!in_slots(version) || header.size() < slots::file_header_size) return std::nullopt;
  const std::uint64_t capacity = slots::parse_file_header(header);
  if (capacity == 0) return std::nullopt;
  try {
    const SlotHeads heads = read_slot_heads(file_reader(fd), capacity, path.string());
    std::optional<std::uint64_t> newest;
    for (std::size_t slot = 0; slot < 2; ++slot)
      if (heads.kind[slot] == slots::SlotKind::whole_header)
        newest = std::max(newest.value_or(0), heads.head[slot].generation);
    return newest;
  } catch (const SessionError&) {
    return std::nullopt;
  }
}

namespace {

// Eight bytes become 16 hexadecimal digits, the high half of each byte first.
std::string random_suffix() {
  std::array<unsigned char, 8> random{};
  if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    // Without randomness the name is still unique to this process and moment.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::memcpy(random.data(), &now, std::min(sizeof now, random.size()));
  }
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (const auto byte : random) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

[[noreturn]] void save_failed(const std::filesystem::path& path, const std::string& what,
                              int error) {
  throw SessionError(path.string() + ": cannot save the session (" + what + ": " +
                     std::strerror(error) + ")");
}

bool in_memory(int fd) {
  // A file in memory (tmpfs) has no disk to reach: nothing to flush there.
  struct statfs where {};
  return fstatfs(fd, &where) == 0 && (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC);
}

// Writes all of `parts` at `offset`; false (errno set) when a write fails.
bool write_all_at(int fd, std::vector<iovec> parts, std::uint64_t offset) {
  std::size_t first = 0;
  std::uint64_t at = offset;
  while (first < parts.size()) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    const ssize_t n = io::pwritev(fd, parts.data() + first, static_cast<int>(parts.size() - first),
                                  static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += static_cast<std::uint64_t>(n);
    // Move past what was written, also within a part.
    auto left = static_cast<std::size_t>(n);
    while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (first < parts.size()) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

std::vector<iovec> payload_parts(const Encoded& encoded) {
  std::vector<iovec> parts;
  for (std::size_t i = 1; i < encoded.pieces().size(); ++i)
    parts.push_back(
        iovec{const_cast<char*>(encoded.pieces()[i].data()), encoded.pieces()[i].size()});
  return parts;
}

std::string slot_head_of(const Encoded& encoded, std::uint64_t generation) {
  return slots::slot_header({static_cast<std::uint32_t>(encoded.payload_length()), generation,
                             encoded.payload_checksum()});
}

enum class InPlace { written, not_laid_out };

// Puts the script of `plan` into the key region at `region`, unless it is
// there already: the table and the script first, the header last, the old
// header cleared before them, so that a region is never taken for a script
// it does not hold whole.
void write_key_region(int fd, const std::filesystem::path& path, std::uint64_t region,
                      const KeyPlan& plan) {
  if (plan.length == 0) return;
  std::string found(keyregion::header_size, '\0');
  keyregion::Header there;
  if (pread(fd, found.data(), found.size(), static_cast<off_t>(region)) ==
          static_cast<ssize_t>(found.size()) &&
      keyregion::parse_header(found, there) && there.length == plan.length &&
      there.identity == plan.identity)
    return;
  const std::string script = plan.script();
  std::string table = keyregion::table(script);
  std::string cleared(keyregion::header_size, '\0');
  if (!write_all_at(fd, {iovec{cleared.data(), cleared.size()}}, region) ||
      !write_all_at(fd,
                    {iovec{table.data(), table.size()},
                     iovec{const_cast<char*>(script.data()), script.size()}},
                    region + keyregion::header_size))
    save_failed(path, "write", errno);
  std::string head = keyregion::header({plan.length, plan.identity});
  if (!write_all_at(fd, {iovec{head.data(), head.size()}}, region))
    save_failed(path, "write", errno);
}

// Writes the new generation into the slot that does not hold the one the
// session was loaded from (its key script into the slot's key region first,
// when that does not hold it), payload first, then the slot's header, with
// one flush. not_laid_out when the file is not a version 4 file the new
// generation fits in: it is then made anew.
InPlace write_in_place(const std::filesystem::path& path, const Encoded& encoded,
                       const KeyPlan& plan, std::uint64_t loaded, std::uint64_t generation) {
  const int fd = io::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) {
    if (errno == ENOENT) return InPlace::not_laid_out;
    save_failed(path, "open", errno);
  }
  const OpenFile file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) save_failed(path, "open", errno);
  std::string start;
  std::string origin = path.string();
  start = start_of(fd, origin);
  if (version_of(start) != slots::version || start.size() < slots::file_header_size)
    return InPlace::not_laid_out;
  const slots::Layout layout = slots::parse_layout(start);
  const std::uint64_t capacity = layout.capacity;
  if (capacity == 0 || static_cast<std::uint64_t>(info.st_size) != slots::file_size(layout) ||
      encoded.payload_length() + slots::slot_header_size > capacity ||
      (plan.length > 0 && keyregion::size_for(plan.length) > layout.key_capacity))
    return InPlace::not_laid_out;
  const SlotHeads heads = read_slot_heads(file_reader(fd), capacity, origin);
  // The slot that holds the generation loaded is kept; else a slot that
  // holds nothing readable, else the older one.
  int slot = 0;
  std::array<bool, 2> readable{};
  for (std::size_t i = 0; i < 2; ++i) readable[i] = heads.kind[i] == slots::SlotKind::whole_header;
  const auto whole = [&](int i) { return readable[static_cast<std::size_t>(i)]; };
  const bool from_here = (whole(0) && heads.head[0].generation == loaded) ||
                         (whole(1) && heads.head[1].generation == loaded);
  if (!from_here) {
    // A session not loaded from this file (one made anew): the save goes
    // where it spoils nothing whole, so each slot is read to the end.
    for (int i = 0; i < 2; ++i) {
      if (!whole(i)) continue;
      const auto probe = std::make_unique<Session>();
      readable[static_cast<std::size_t>(i)] =
          read_slot(file_reader(fd), SlotPlace{layout, i}, heads.head[static_cast<std::size_t>(i)],
                    *probe, origin)
              .empty();
    }
  }
  if (whole(0) && heads.head[0].generation == loaded)
    slot = 1;
  else if (whole(1) && heads.head[1].generation == loaded)
    slot = 0;
  else if (!whole(0))
    slot = 0;
  else if (!whole(1))
    slot = 1;
  else
    slot = heads.head[0].generation <= heads.head[1].generation ? 0 : 1;
  write_key_region(fd, path, slots::key_region_offset(layout, slot), plan);
  const std::uint64_t offset = slots::slot_offset(capacity, slot);
  if (!write_all_at(fd, payload_parts(encoded), offset + slots::slot_header_size))
    save_failed(path, "write", errno);
  std::string head = slot_head_of(encoded, generation);
  if (!write_all_at(fd, {iovec{head.data(), head.size()}}, offset))
    save_failed(path, "write", errno);
  if (!in_memory(fd) && io::fdatasync(fd) != 0) {
    const int error = errno;
    // What may not be on the disk is not offered to the next load either:
    // the slot is emptied, and the generation before it is the session.
    std::string empty(slots::slot_header_size, '\0');
    write_all_at(fd, {iovec{empty.data(), empty.size()}}, offset);
    save_failed(path, "flush", error);
  }
  return InPlace::written;
}

// The key region bytes (header, table, script, zeros up to `capacity`) of a plan.
std::string key_region_bytes(const KeyPlan& plan, std::uint64_t capacity) {
  std::string out;
  if (plan.length > 0) {
    const std::string script = plan.script();
    out = keyregion::header({plan.length, plan.identity});
    out += keyregion::table(script);
    out += script;
  }
  out.resize(capacity, '\0');
  return out;
}

// What a save of `session` names as its key script: the script left in the
// file it was loaded from when the save goes to that file (`target`, found
// there by lstat), else the keys not yet fed, written out.
KeyPlan plan_keys(const Session& session, const struct stat& target) {
  KeyPlan plan;
  if (session.key_file && target.st_mode != 0 && session.key_file->same_file(target)) {
    plan.file = session.key_file.get();
    plan.length = static_cast<std::uint32_t>(plan.file->length());
    plan.identity = plan.file->identity();
    plan.fed = static_cast<std::uint32_t>(
        std::min(session.key_file_start + session.key_script_fed, plan.file->length()));
    return plan;
  }
  plan.bytes = unread_key_script(session);
  plan.length = static_cast<std::uint32_t>(plan.bytes.size());
  plan.identity = keyregion::identity_of(plan.bytes);
  return plan;
}

// The slot bytes (header, payload, zeros up to `capacity`) of an encoded generation.
std::string slot_bytes(const Encoded& encoded, std::uint64_t generation, std::uint64_t capacity) {
  std::string out = slot_head_of(encoded, generation);
  for (std::size_t i = 1; i < encoded.pieces().size(); ++i) out += encoded.pieces()[i];
  out.resize(capacity, '\0');
  return out;
}

// Makes the file anew through a temporary renamed into place: the new
// generation in slot 0, and in slot 1 the whole generation the file held
// before, if it held one; each with its key script in its key region.
void create_file(const std::filesystem::path& path, const Encoded& encoded, const KeyPlan& plan,
                 std::uint64_t generation) {
  remove_leftover_temporaries(path);
  std::optional<Session> before;
  try {
    struct stat found {};
    if (lstat(path.c_str(), &found) == 0) before = load_session(path);
  } catch (const SessionDamaged&) {
    // The last save spoilt: the whole one before it is what is kept.
    try {
      if (std::optional<PreviousSave> previous = load_previous_session(path))
        before = std::move(previous->session);
    } catch (const SessionError&) {
      before.reset();
    }
  } catch (const SessionError&) {
    before.reset();  // nothing whole to keep
  }
  std::unique_ptr<Encoded> kept;
  KeyPlan kept_plan;
  if (before && before->generation != generation) {
    kept_plan = plan_keys(*before, {});
    kept = std::make_unique<Encoded>(*before, before->generation, &kept_plan);
  }
  std::size_t largest = encoded.payload_length();
  if (kept) largest = std::max(largest, kept->payload_length());
  const std::uint64_t capacity = slots::capacity_for(largest + slots::slot_header_size);
  // No key regions while there is no key script: a later one makes the file anew.
  const std::size_t longest_script = std::max(plan.length, kept_plan.length);
  const std::uint64_t key_capacity =
      longest_script > 0 ? keyregion::capacity_for(longest_script) : 0;
  std::string bytes = slots::file_header(capacity, key_capacity);
  bytes += slot_bytes(encoded, generation, capacity);
  if (kept) {
    bytes += slot_bytes(*kept, before->generation, capacity);
  } else {
    bytes.resize(slots::file_size(capacity), '\0');
  }
  bytes += key_region_bytes(plan, key_capacity);
  bytes += key_region_bytes(kept_plan, key_capacity);
  // A new file of a name no one can guess: nothing planted there is followed
  // or overwritten.
  const std::filesystem::path temporary =
      path.string() + ".tmp-" + std::to_string(static_cast<long>(getpid())) + "." + random_suffix();
  const int fd =
      io::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) save_failed(path, "create", errno);
  const auto fail = [&](const std::string& what, int error) {
    unlink(temporary.c_str());
    save_failed(path, what, error);
  };
  if (!write_all_at(fd, {iovec{bytes.data(), bytes.size()}}, 0)) {
    const int error = errno;
    close(fd);
    fail("write", error);
  }
  const bool memory = in_memory(fd);
  if (!memory && io::fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    fail("flush", error);
  }
  if (close(fd) != 0) fail("close", errno);
  if (io::rename(temporary.c_str(), path.c_str()) != 0) fail("rename", errno);
  if (memory) return;
  // The rename itself reaches the disk with the folder.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const int dir = io::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) save_failed(path, "open the folder to flush it", errno);
  if (io::fsync(dir) != 0) {
    const int error = errno;
    close(dir);
    save_failed(path, "flush the folder", error);
  }
  close(dir);
}

}  // namespace

std::uint64_t save_session(const std::filesystem::path& given, const Session& session) {
  struct stat existing {};
  const std::filesystem::path path = target_of(given, existing);
  if (existing.st_mode != 0 && !S_ISREG(existing.st_mode))
    throw SessionError(path.string() + " is " + std::string(file_type_name(existing.st_mode)) +
                       ", not a session file; it is left as it is");
  // Above every generation the file holds, so that the newest is always the
  // one written last (a session made anew may be saved over an older file).
  const std::uint64_t generation =
      std::max(session.generation,
               existing.st_mode != 0 ? session_generation(path).value_or(0) : std::uint64_t{0}) +
      1;
  const KeyPlan plan = plan_keys(session, existing);
  const Encoded encoded(session, generation, &plan);
  if (encoded.payload_length() + slots::slot_header_size > max_session_bytes)
    throw SessionError(path.string() + ": the session would hold " +
                       std::to_string(encoded.payload_length() + slots::slot_header_size) +
                       " bytes, more than a session file can");
  if (existing.st_mode == 0 ||
      write_in_place(path, encoded, plan, session.generation, generation) == InPlace::not_laid_out)
    create_file(path, encoded, plan, generation);
  return generation;
}

}  // namespace platform

namespace platform {

Session decode_session(std::string_view bytes, const std::string& origin) {
  Session session;
  if (in_slots(version_of(bytes))) {
    load_slots(memory_reader(bytes), slot_layout(bytes, bytes.size(), origin), session, origin,
               nullptr);
    return session;
  }
  decode_into(bytes, origin, session);
  return session;
}

}  // namespace platform

namespace platform {

namespace {

// The temporaries of a session's saves: FILE.tmp-PID.RANDOM (or FILE.tmp-PID
// of earlier builds), each with the process id in its name.
template <class Remove>
void each_temporary(const std::filesystem::path& given, Remove remove) {
  const std::filesystem::path path = session_target(given);
  const std::string prefix = path.filename().string() + ".tmp-";
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    std::string digits = name.substr(prefix.size());
    if (const auto dot = digits.find('.'); dot != std::string::npos) digits.resize(dot);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid > 0 && remove(static_cast<pid_t>(pid))) std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& given) {
  each_temporary(given, [](pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; });
}

void remove_leftover_temporaries(const std::filesystem::path& given) {
  each_temporary(given, [](pid_t) { return true; });
}

}  // namespace platform

namespace platform {

KeyScriptFile::KeyScriptFile(int fd, std::uint64_t region, keyregion::Header head,
                             std::string origin)
    : fd_(fd), region_(region), head_(head), origin_(std::move(origin)) {}

KeyScriptFile::~KeyScriptFile() {
  close(fd_);
}

std::string KeyScriptFile::read(std::size_t from, std::size_t count) const {
  const keyregion::ReadExact exact = [this](std::uint64_t offset, char* into, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
      const ssize_t n = pread(fd_, into + have, size - have, static_cast<off_t>(offset + have));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) cannot("read", origin_);
      if (n == 0) return false;
      have += static_cast<std::size_t>(n);
    }
    return true;
  };
  std::string damage;
  std::string bytes = keyregion::read_script(exact, region_, head_, from, count, damage);
  if (!damage.empty()) throw SessionError(origin_ + ": damaged session file (" + damage + ")");
  return bytes;
}

bool KeyScriptFile::same_file(const struct stat& other) const {
  struct stat mine {};
  return fstat(fd_, &mine) == 0 && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

std::string unread_key_script(const Session& session) {
  if (session.key_file) {
    const std::size_t at = session.key_file_start + session.key_script_fed;
    return session.key_file->read(at, session.key_file->length());
  }
  return session.key_script.substr(std::min(session.key_script_fed, session.key_script.size()));
}

}  // namespace platform

namespace platform {

namespace {

// The cells of the newest save of a version 4 file read as
// load_session_cells says; false when the file or the save is not one it
// reads so (the caller then loads the file whole).
bool read_cells(int fd, std::size_t size, SessionCells& cells, const std::string& origin) {
  const std::string start = start_of(fd, origin);
  if (version_of(start) != slots::version) return false;
  const slots::Layout layout = slots::parse_layout(start);
  if (layout.capacity == 0 || size != slots::file_size(layout)) return false;
  const ReadAt read = file_reader(fd);
  const SlotHeads heads = read_slot_heads(read, layout.capacity, origin);
  if (heads.kind[0] == slots::SlotKind::damaged_header ||
      heads.kind[1] == slots::SlotKind::damaged_header)
    return false;
  int slot = -1;
  for (int i = 0; i < 2; ++i)
    if (heads.kind[static_cast<std::size_t>(i)] == slots::SlotKind::whole_header &&
        (slot < 0 || heads.head[static_cast<std::size_t>(i)].generation >
                         heads.head[static_cast<std::size_t>(slot)].generation))
      slot = i;
  if (slot < 0) return false;
  const slots::SlotHeader& head = heads.head[static_cast<std::size_t>(slot)];
  constexpr std::size_t section_head = 8;
  constexpr std::size_t before_machine = slots::sums_size + section_head + frame::block_size;
  constexpr std::size_t fixed = before_machine + section_head + sizeof(Machine);
  if (head.length < fixed) return false;
  const std::uint64_t at = slots::slot_offset(layout.capacity, slot) + slots::slot_header_size;
  std::array<char, slots::sums_size> sums{};
  std::array<char, section_head> block_head{};
  std::array<char, section_head> machine_head{};
  std::array first{iovec{sums.data(), sums.size()}, iovec{block_head.data(), block_head.size()},
                   iovec{cells.block.image().data(), frame::block_size}};
  std::string rest(head.length - fixed, '\0');
  std::array second{iovec{machine_head.data(), machine_head.size()}};
  std::array third{iovec{rest.data(), rest.size()}};
  if (read(at, first) != static_cast<std::ptrdiff_t>(before_machine) ||
      read(at + before_machine, second) != static_cast<std::ptrdiff_t>(section_head) ||
      read(at + fixed, third) != static_cast<std::ptrdiff_t>(rest.size()))
    return false;
  const std::string_view block_head_bytes(block_head.data(), block_head.size());
  const std::string_view machine_head_bytes(machine_head.data(), machine_head.size());
  if (u32_at(block_head_bytes, 0) != tag_block ||
      u32_at(block_head_bytes, 4) != frame::block_size ||
      u32_at(machine_head_bytes, 0) != tag_machine ||
      u32_at(machine_head_bytes, 4) != sizeof(Machine))
    return false;
  std::string generation_bytes;
  put_u64(generation_bytes, head.generation);
  const std::string_view sums_bytes(sums.data(), sums.size());
  std::string block_sum, rest_sum;
  put_u64(block_sum, checksum(std::array{
                         block_head_bytes,
                         std::string_view(reinterpret_cast<const char*>(cells.block.image().data()),
                                          frame::block_size)}));
  put_u64(rest_sum, checksum(std::array{std::string_view(rest)}));
  if (checksum(std::array{std::string_view(generation_bytes), sums_bytes}) != head.checksum ||
      sums_bytes.substr(0, 8) != block_sum || sums_bytes.substr(16, 8) != rest_sum)
    return false;
  try {
    Reader reader(rest, origin);
    std::map<std::uint32_t, std::string> strings;
    std::uint32_t next_key = 1;
    bool has_strings = false, has_settings = false;
    while (!reader.done()) {
      const std::uint32_t section = reader.u32("section tag");
      Reader body(reader.take(reader.u32("section length"), "section"), origin);
      if (section == tag_strings && !has_strings) {
        read_strings(body, strings, next_key);
        has_strings = true;
      } else if (section == tag_settings && !has_settings) {
        read_settings(body, cells);
        has_settings = true;
      } else if (section == tag_strings || section == tag_settings) {
        return false;
      }
    }
    if (!has_strings || !has_settings) return false;
    cells.block.restore_strings(std::move(strings), next_key);
    return cells.block.check_descriptors().empty();
  } catch (const SessionError&) {
    return false;
  }
}

}  // namespace

SessionCells load_session_cells(const std::filesystem::path& path) {
  const std::string origin = path.string();
  {
    std::size_t size = 0;
    const OpenFile file(open_session(path, size));
    SessionCells cells;
    if (read_cells(file.fd(), size, cells, origin)) return cells;
  }
  const auto session = std::make_unique<Session>(load_session(path));
  SessionCells cells;
  cells.block = session->block;
  cells.lesson = session->lesson;
  cells.printer = session->printer;
  cells.programs = session->programs;
  cells.speed = session->speed;
  cells.key_script = session->key_script;
  cells.last_program = session->last_program;
  cells.state = session->state;
  cells.fault = session->fault;
  cells.printed_bytes = session->printed_bytes;
  cells.course = session->course;
  cells.print_job = session->print_job;
  return cells;
}

}  // namespace platform
