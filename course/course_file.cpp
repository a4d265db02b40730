// The compiled course file (integers little-endian):
//   mark "CRSCOURS", u32 format version, u32 payload length,
//   u64 checksum of the payload: its XXH3-64 (version 3) or its 64-bit
//   FNV-1a hash (versions 1 and 2, which are read too), payload.
// The payload is the course field by field in the order of course.h; a text
// or byte string is a u32 length and its bytes, a list a u32 count and its
// elements, a number an i32 (a real: its decimal text). Version 2 ends the
// payload with the two identities as u64, as version 3 does; version 1, which
// has none, is read with the hash of the whole file as its identity, as it
// was then. The controller checks the file at every start: the XXH3 sum
// takes a twentieth of the time the byte-at-a-time hash did.
#include <charconv>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "course/course.h"
#include "frame/block.h"

namespace controller {

namespace {

constexpr std::string_view mark = "CRSCOURS";
constexpr std::uint32_t version = 3;
constexpr std::uint32_t version_with_fnv_checksum = 2;
constexpr std::uint32_t version_without_identity = 1;
// The mark sits at offset 0, the version at 8, the length at 12 and the checksum at 16, so the
// payload starts at 24. file_of writes to these offsets as plain numbers and decode_course reads
// in the same order.
constexpr std::size_t header_size = 8 + 4 + 4 + 8;
// No list or text of a course comes near this; a larger count is damage.
constexpr std::uint32_t max_count = 1u << 24;

// Appends fields to one growing string without names or tags, so the order of the calls is the
// format. The Reader has to make the matching calls in the same order.
class Writer {
 public:
  // Shifting the value instead of copying its memory fixes the byte order on any machine: 0x0102
  // becomes 02 01 00 00.
  void u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  void u64(std::uint64_t value) {
    u32(static_cast<std::uint32_t>(value));
    u32(static_cast<std::uint32_t>(value >> 32));
  }
  // A negative number travels as its 32-bit pattern: -1 becomes FF FF FF FF, and Reader::i32 casts
  // it back.
  void i32(int value) { u32(static_cast<std::uint32_t>(value)); }
  void flag(bool value) { out_.push_back(value ? '\1' : '\0'); }
  void byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void text(std::string_view value) {
    u32(static_cast<std::uint32_t>(value.size()));
    out_.append(value);
  }
  void bytes(const std::vector<std::uint8_t>& value) {
    u32(static_cast<std::uint32_t>(value.size()));
    out_.append(reinterpret_cast<const char*>(value.data()), value.size());
  }
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // whatever the locale: 0.1 is stored as the length 3 and "0.1". The longest such text has 24
  // characters, so the buffer holds it.
  void real(double value) {
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text(std::string_view(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data())));
  }
  // Gives write access on purpose: payload_of moves the string out, and identify_course puts a
  // finished payload in before appending more.
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Walks once through a view of bytes it does not own. Damage ends the walk with a CourseFileError
// naming the origin, so callers need not test each value for a short read.
class Reader {
 public:
  Reader(std::string_view bytes, const std::string& origin) : bytes_(bytes), origin_(origin) {}

  std::uint32_t u32() {
    const std::string_view b = take(4);
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return value;
  }
  std::uint64_t u64() {
    // The low half is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first, and both calls move the position.
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }
  int i32() { return static_cast<int>(u32()); }
  bool flag() { return take(1)[0] != '\0'; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(take(1)[0]); }
  // Caps what a damaged count can make a caller's resize ask for: 16777216 passes, one more is
  // refused.
  std::uint32_t count() {
    const std::uint32_t n = u32();
    if (n > max_count) fail("a count out of range");
    return n;
  }
  std::string text() { return std::string(take(count())); }
  std::vector<std::uint8_t> bytes() {
    const std::string_view b = take(count());
    return {b.begin(), b.end()};
  }
  double real() {
    const std::string t = text();
    double value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The number must use up the whole text: "1.5x" stops early and an empty text does not parse,
    // and both are refused.
    if (error != std::errc() || end != t.data() + t.size()) fail("a bad number");
    return value;
  }
  // Casts to the enum only after the range test. The callers pass the highest accepted value as a
  // literal, so a kind added beyond it is refused until that literal is raised.
  template <class E>
  E kind(std::uint8_t last) {
    const std::uint8_t value = byte();
    if (value > last) fail("an unknown kind");
    return static_cast<E>(value);
  }
  bool done() const { return at_ == bytes_.size(); }
  [[noreturn]] void fail(const std::string& what) const {
    throw CourseFileError(origin_ + ": damaged compiled course (" + what + ")");
  }

 private:
  std::string_view take(std::size_t n) {
    // at_ never passes the size, so the subtraction cannot wrap, whereas adding a huge n to at_
    // could. With 3 bytes left, take(4) fails and the position stays put.
    if (bytes_.size() - at_ < n) fail("cut short");
    const std::string_view part = bytes_.substr(at_, n);
    at_ += n;
    return part;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  // Held by reference, so the string given to the constructor must outlive the Reader.
  const std::string& origin_;
};

// Must stay in step with get_page, field for field. A changed order or an added field is a
// different payload, which files already written under the same format number do not have.
void put_page(Writer& w, const Page& p) {
  w.byte(static_cast<std::uint8_t>(p.screen));
  w.i32(p.colour);
  w.i32(p.background);
  w.i32(p.row);
  w.u32(static_cast<std::uint32_t>(p.lines.size()));
  for (const std::string& line : p.lines) w.text(line);
  w.text(p.prompt);
  w.byte(static_cast<std::uint8_t>(p.wait));
  w.i32(p.face);
  w.i32(p.face_at.x);
  w.i32(p.face_at.y);
  w.bytes(p.picture);
  w.i32(p.picture_at.x);
  w.i32(p.picture_at.y);
}

Page get_page(Reader& r) {
  Page p;
  p.screen = r.kind<Screen>(2);
  p.colour = r.i32();
  p.background = r.i32();
  p.row = r.i32();
  p.lines.resize(r.count());
  for (std::string& line : p.lines) line = r.text();
  p.prompt = r.text();
  p.wait = r.kind<Wait>(3);
  p.face = r.i32();
  p.face_at.x = r.i32();
  p.face_at.y = r.i32();
  p.picture = r.bytes();
  p.picture_at.x = r.i32();
  p.picture_at.y = r.i32();
  return p;
}

void put_run(Writer& w, const Run& run) {
  w.text(run.program);
  // No count is written for args, prompt_list and colour_table. get_run loops over them as a new
  // Run holds them, so their sizes are part of the format too.
  for (const std::string& arg : run.args) w.text(arg);
  w.i32(run.first_record);
  w.i32(run.last_record);
  for (const std::string& prompt : run.prompt_list) w.text(prompt);
  w.i32(run.prompt_index);
  for (const int colour : run.colour_table) w.i32(colour);
  w.flag(run.colour_override);
  w.i32(run.exit_pause_mode);
  w.i32(run.pause_mode_add);
  w.text(run.exit_prompt);
  w.flag(run.has_shared_picture);
  w.bytes(run.shared_picture);
  w.flag(run.start_pause);
}

Run get_run(Reader& r) {
  Run run;
  run.program = r.text();
  for (std::string& arg : run.args) arg = r.text();
  run.first_record = r.i32();
  run.last_record = r.i32();
  for (std::string& prompt : run.prompt_list) prompt = r.text();
  run.prompt_index = r.i32();
  for (int& colour : run.colour_table) colour = r.i32();
  run.colour_override = r.flag();
  run.exit_pause_mode = r.i32();
  run.pause_mode_add = r.i32();
  run.exit_prompt = r.text();
  run.has_shared_picture = r.flag();
  run.shared_picture = r.bytes();
  run.start_pause = r.flag();
  return run;
}

void put_branch(Writer& w, const Branch& b) {
  w.byte(static_cast<std::uint8_t>(b.compare));
  w.byte(static_cast<std::uint8_t>(b.type));
  w.u32(static_cast<std::uint32_t>(b.at));
  // The number and the text are both stored whatever b.type says, which spares the reader a case.
  w.real(b.number);
  w.text(b.text);
  w.i32(b.target);
}

// Checks only the two kinds. Whether the cell offset and the target are in range is left to
// decode_course, which knows the number of steps.
Branch get_branch(Reader& r) {
  Branch b;
  b.compare = r.kind<Compare>(4);
  b.type = r.kind<CellType>(1);
  b.at = r.u32();
  b.number = r.real();
  b.text = r.text();
  b.target = r.i32();
  return b;
}

// Leaves the identities out, because identify_course hashes this payload to obtain them;
// encode_course appends them afterwards.
std::string payload_of(const Course& course) {
  Writer w;
  w.text(course.title);
  w.text(course.lesson);
  w.text(course.image_dir);
  w.text(course.questions_heading);
  w.u32(static_cast<std::uint32_t>(course.questions.size()));
  for (const Question& q : course.questions) {
    w.i32(q.cell);
    w.text(q.ask);
    w.text(q.fallback);
    w.i32(q.length);
    w.u32(static_cast<std::uint32_t>(q.choices.size()));
    for (const std::string& choice : q.choices) w.text(choice);
    w.flag(q.fold);
  }
  w.u32(static_cast<std::uint32_t>(course.steps.size()));
  for (const Step& step : course.steps) {
    w.byte(static_cast<std::uint8_t>(step.kind));
    w.text(step.id);
    w.u32(static_cast<std::uint32_t>(step.subst.size()));
    for (const auto& [n, text] : step.subst) {
      w.i32(n);
      w.text(text);
    }
    w.u32(static_cast<std::uint32_t>(step.status.size()));
    for (const auto& [n, value] : step.status) {
      w.i32(n);
      w.real(value);
    }
    // Only the part that matches the kind is stored. Anything set in the other parts of a step is
    // dropped and comes back with its default values.
    switch (step.kind) {
      case StepKind::page:
        put_page(w, step.page);
        break;
      case StepKind::run:
        put_run(w, step.run);
        break;
      case StepKind::branch:
        put_branch(w, step.branch);
        break;
      case StepKind::questions:
      case StepKind::end:
        break;
    }
  }
  // out() returns a reference to a member, so without the move the whole payload would be copied.
  return std::move(w.out());
}

// Overwrites four existing bytes, low byte first, and does not grow the string: file_of resizes it
// to the full header beforehand.
void put_u32_at(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The checksum of a payload in a file of `format`.
std::uint64_t checksum_of(std::uint32_t format, std::string_view payload) {
  // The comparison is with the current version number, so raising that number also changes which
  // sum format 3 gets here.
  if (format >= version) return XXH3_64bits(payload.data(), payload.size());
  return course_hash(payload);
}

// The format chooses only the header and the checksum. The caller must supply a payload laid out
// for that format: with the identities for version 3, without them for version 1.
std::string file_of(std::uint32_t format, const std::string& payload) {
  std::string out(mark);
  out.resize(header_size);
  put_u32_at(out, 8, format);
  put_u32_at(out, 12, static_cast<std::uint32_t>(payload.size()));
  const std::uint64_t hash = checksum_of(format, payload);
  put_u32_at(out, 16, static_cast<std::uint32_t>(hash));
  put_u32_at(out, 20, static_cast<std::uint32_t>(hash >> 32));
  return out + payload;
}

}  // namespace

std::uint64_t course_hash(std::string_view encoded) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : encoded) {
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise extend its sign and flip the upper bits of the hash. The multiplication wraps
    // modulo 2^64 by design.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Stores the two identities as they stand in the course and computes neither, so identify_course
// has to run after the last change to the content.
std::string encode_course(const Course& course) {
  Writer identities;
  identities.u64(course.identity);
  identities.u64(course.former_identity);
  return file_of(version, payload_of(course) + identities.out());
}

// The identity covers the content, the records and the pictures but not the lesson and image_dir
// texts, so it survives a change of those two. The former identity is the hash of the version 1
// file this course would have made, the value decode_course gives such a file, and it does depend
// on both texts.
void identify_course(Course& course, std::span<const std::string> records,
                     const CoursePictures& pictures) {
  Course anywhere = course;
  anywhere.lesson.clear();
  anywhere.image_dir.clear();
  Writer given;
  given.out() = payload_of(anywhere);
  // Counts and lengths go into the hash with the texts, so that the records "ab", "c" and "a",
  // "bc" give different input.
  given.u32(static_cast<std::uint32_t>(records.size()));
  for (const std::string& record : records) given.text(record);
  given.u32(static_cast<std::uint32_t>(pictures.size()));
  for (const auto& [name, bytes] : pictures) {
    given.text(name);
    given.text(bytes);
  }
  course.identity = course_hash(given.out());
  course.former_identity = course_hash(file_of(version_without_identity, payload_of(course)));
}

// Works from the outside in: mark, version, length and checksum, then the fields. The range checks
// are still needed after a good checksum, which shows that the bytes are unchanged but not that
// their values make sense.
Course decode_course(std::string_view bytes, const std::string& origin) {
  if (bytes.size() < header_size || bytes.substr(0, mark.size()) != mark)
    throw CourseFileError(origin + ": not a compiled course");
  // Starts behind the mark and covers 16 bytes, read below as four u32: version, length, and the
  // low and high halves of the checksum.
  Reader header(bytes.substr(8, header_size - 8), origin);
  const std::uint32_t format = header.u32();
  if (format != version && format != version_with_fnv_checksum &&
      format != version_without_identity)
    throw CourseFileError(origin + ": a compiled course of another format version");
  const std::uint32_t length = header.u32();
  const std::uint64_t low = header.u32();
  const std::uint64_t hash = low | (static_cast<std::uint64_t>(header.u32()) << 32);
  const std::string_view payload = bytes.substr(header_size);
  // The length must match exactly, so surplus bytes are refused like missing ones, and the hash is
  // computed only once it does.
  if (payload.size() != length || checksum_of(format, payload) != hash)
    throw CourseFileError(origin + ": damaged compiled course (length or checksum)");

  Reader r(payload, origin);
  Course course;
  course.title = r.text();
  course.lesson = r.text();
  course.image_dir = r.text();
  course.questions_heading = r.text();
  course.questions.resize(r.count());
  for (Question& q : course.questions) {
    q.cell = r.i32();
    q.ask = r.text();
    q.fallback = r.text();
    q.length = r.i32();
    q.choices.resize(r.count());
    for (std::string& choice : q.choices) choice = r.text();
    q.fold = r.flag();
    if (q.cell < 1 || q.cell > 9 || q.length < 1 || q.length > 40) r.fail("a bad question");
  }
  // Resized to its full number before the loop, so that a branch can be checked against steps that
  // are not read yet.
  course.steps.resize(r.count());
  for (Step& step : course.steps) {
    step.kind = r.kind<StepKind>(4);
    step.id = r.text();
    step.subst.resize(r.count());
    for (auto& [n, text] : step.subst) {
      n = r.i32();
      text = r.text();
      if (n < 0 || n > 30) r.fail("a bad subst element");
    }
    step.status.resize(r.count());
    for (auto& [n, value] : step.status) {
      n = r.i32();
      value = r.real();
      if (n < 0 || n > 63) r.fail("a bad status element");
    }
    switch (step.kind) {
      case StepKind::page:
        step.page = get_page(r);
        break;
      case StepKind::run:
        step.run = get_run(r);
        break;
      case StepKind::branch:
        step.branch = get_branch(r);
        // The last offset accepted is block_size - 4, which leaves four bytes of the block from
        // there on.
        if (step.branch.at > frame::block_size - 4) r.fail("a cell outside the block");
        // A target is an index from 0: with 5 steps, 0 to 4 pass and 5 is refused.
        if (step.branch.target < 0 ||
            static_cast<std::size_t>(step.branch.target) >= course.steps.size())
          r.fail("a branch to nowhere");
        break;
      case StepKind::questions:
      case StepKind::end:
        break;
    }
  }
  if (format != version_without_identity) {
    course.identity = r.u64();
    course.former_identity = r.u64();
  } else {
    // Hashes the header along with the payload, as identify_course does for the former identity,
    // so the two values can be compared.
    course.identity = course_hash(bytes);
  }
  // Fields that end before the payload does mean that the reading and the layout disagree, even
  // though the checksum matched.
  if (!r.done()) r.fail("bytes after the end");
  return course;
}

}  // namespace controller
