/*
 * Checks that a session survives encoding, saving and loading, and that files which cannot be used
 * are refused with a SessionError naming the reason. Most tests start from sample(), pass it
 * through encode_session() and decode_session() or through save_session() and load_session(), and
 * compare what comes back. Unusual files are made by patching encoded bytes at fixed header
 * offsets, or by splitting a file with Sections and joining it under a fresh checksum. A change of
 * the layout has to be carried into those offsets, into Sections and into settings().
 */
#include "platform/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/keys.h"
#include "platform/screen.h"
#include "testsupport/course.h"

namespace platform {
namespace {

using testsupport::read_file;

// Gives the block, the machine state and the settings known values, so that a part lost on the way
// shows in a comparison.
Session sample() {
  Session session = new_session();
  session.block.set(frame::cells::subst[6], "her");
  session.block.set(frame::cells::visit_count, 3);
  session.block.image()[100] = 0x5A;  // a reserved byte is carried as it is
  print_text(session.machine, "Hello", true);
  session.lesson = "/tmp/lesson.txt";
  session.key_script = "<Enter>ab";
  session.state = ProgramState::waiting_for_key;
  session.fault = "none";
  return session;
}

TEST(SessionFile, RoundTripsEverything) {
  const Session in = sample();
  const Session out = decode_session(encode_session(in), "test");
  EXPECT_EQ(out.block.image(), in.block.image());
  EXPECT_EQ(out.block.str(frame::cells::subst[6]), "her");
  // sample() sets neither this cell nor the next, so -1 and 78 come from new_session() and the
  // file has to carry them.
  EXPECT_EQ(out.block.num(frame::cells::true_cell), -1.0);
  EXPECT_EQ(out.block.num(frame::cells::text_colour_loc), 78.0);
  EXPECT_EQ(out.machine.text[0].character, 'H');
  EXPECT_EQ(out.machine.cursor_row, 2);
  EXPECT_EQ(out.lesson, in.lesson);
  EXPECT_EQ(out.key_script, in.key_script);
  EXPECT_EQ(out.state, ProgramState::waiting_for_key);
}

TEST(SessionFile, RefusesDamagedFilesWithTheReason) {
  const std::string good = encode_session(sample());
  // One bit changed in the block image, the machine state, and the last section.
  const auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    return bytes;
  };
  std::string version = good;
  // Byte 8 is the low byte of the version, right after the 8-byte mark. The checked bytes start at
  // 24, so the checksum still fits and the refusal has to come from the version.
  version[8] = 9;
  // The cut at 12 ends the file after the version, before the payload length. One byte too many is
  // refused like one too few: the length has to match exactly.
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a session file"},
      {"PNG\r\n and so on", "not a session file"},
      {good.substr(0, 12), "truncated"},
      {good.substr(0, good.size() - 1), "truncated"},
      {good + "x", "truncated"},
      {flipped(200), "checksum"},
      {flipped(good.size() / 2), "checksum"},
      {flipped(good.size() - 1), "checksum"},
      {version, "version 9"},
  };
  // Decoded from memory, and loaded from a file (read in place or whole).
  testsupport::Scratch scratch;
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    const auto file = scratch.write("learner.session", bytes);
    for (const bool from_file : {false, true}) {
      try {
        from_file ? load_session(file) : decode_session(bytes, "learner.session");
        ADD_FAILURE() << "accepted";
      } catch (const SessionError& problem) {
        EXPECT_NE(std::string(problem.what()).find(reason), std::string::npos) << problem.what();
        EXPECT_NE(std::string(problem.what()).find("learner.session"), std::string::npos);
      }
    }
  }
}

TEST(SessionFile, KeepsTheCourseAndReadsFilesWrittenWithoutIt) {
  Session session = sample();
  session.course = "/state/alice.session.course";
  EXPECT_EQ(decode_session(encode_session(session), "x").course, session.course);

  // A file of the earlier layout: the settings end before the course. The
  // settings section is the last one; its course text ("") is the last 4 bytes.
  session.course.clear();
  std::string bytes = encode_session(session);
  // An empty text is a 4-byte length of 0, so this removes the course. The settings length, the
  // payload length and the checksum no longer fit now and are put right below.
  bytes.resize(bytes.size() - 4);
  const auto put_u32_at = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  const auto u32_at = [&](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  constexpr std::size_t header = 32;  // mark, version, length, checksum, generation
  std::size_t at = header;
  std::size_t settings = 0;
  // Steps over 4 bytes of tag, 4 of length and the body. The last section still claims the 4 bytes
  // cut off, so the walk ends 4 past the data, with settings at the start of that section.
  while (at < bytes.size()) {
    settings = at;
    at += 8 + u32_at(at + 4);
  }
  // This length lies inside the payload, so it has to be changed before the checksum is taken. The
  // payload length at 12 lies ahead of the checked bytes.
  put_u32_at(settings + 4, u32_at(settings + 4) - 4);
  put_u32_at(12, static_cast<std::uint32_t>(bytes.size() - header));
  // The checksum covers the generation and the payload.
  const std::uint64_t checksum = XXH3_64bits(bytes.data() + 24, bytes.size() - 24);
  put_u32_at(16, static_cast<std::uint32_t>(checksum));
  put_u32_at(20, static_cast<std::uint32_t>(checksum >> 32));
  const Session old = decode_session(bytes, "old.session");
  EXPECT_EQ(old.course, "");
  EXPECT_EQ(old.lesson, session.lesson);
  EXPECT_EQ(old.fault, session.fault);
}

TEST(SessionFile, RefusesADescriptorWithoutItsText) {
  Session session = sample();
  // encode_session() sums the altered image, so a checksum that does not fit cannot be the cause
  // of the refusal.
  session.block.image()[frame::cells::scenario_2.at] = 0x44;  // no such text
  EXPECT_THROW(decode_session(encode_session(session), "x"), SessionError);
}

TEST(SessionFile, SaveReplacesTheFileWhole) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("session-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "s.session";
  save_session(path, sample());
  Session next = sample();
  next.block.set(frame::cells::visit_count, 4);
  // next comes from sample() and was never loaded, yet this save has to give generation 2: the
  // number goes on from the file already at the path.
  save_session(path, next);
  EXPECT_EQ(load_session(path).block.num(frame::cells::visit_count), 4.0);
  // The file holds both generations: the one written last, and the one before it.
  EXPECT_EQ(load_session(path).generation, 2u);
  EXPECT_EQ(read_file(path).substr(0, 9), std::string("CRSESSN\x1A\x04", 9));
  // No temporary is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  EXPECT_THROW(load_session(folder / "missing.session"), SessionError);
  // A temporary left by a writer that is gone is removed; one of a live writer stays.
  std::ofstream(folder / "s.session.tmp-999999999") << "half";
  std::ofstream(folder / ("s.session.tmp-" + std::to_string(getpid()))) << "busy";
  remove_stale_temporaries(path);
  EXPECT_FALSE(std::filesystem::exists(folder / "s.session.tmp-999999999"));
  EXPECT_TRUE(std::filesystem::exists(folder / ("s.session.tmp-" + std::to_string(getpid()))));
  std::filesystem::remove(folder / ("s.session.tmp-" + std::to_string(getpid())));
  std::filesystem::remove_all(folder);
}

// A session file taken apart into its sections and put together again with
// a checksum that fits, as a careless or hostile writer would make it.
struct Sections {
  std::string generation;
  std::vector<std::pair<std::string, std::string>> list;  // tag, body

  // Expects a whole file with the 32-byte header, since the lengths are followed as they stand.
  // The generation is kept; the other header fields are dropped, because file() makes them anew.
  explicit Sections(const std::string& file) {
    generation = file.substr(24, 8);
    std::size_t at = 32;
    while (at < file.size()) {
      const std::string tag = file.substr(at, 4);
      std::uint32_t length = 0;
      std::memcpy(&length, file.data() + at + 4, 4);
      list.emplace_back(tag, file.substr(at + 8, length));
      at += 8 + length;
    }
  }
  // Gives a reference into the list, so assigning to it changes what file() writes. Of two
  // sections with one tag, the first is found.
  std::string& body(const std::string& tag) {
    for (auto& [t, b] : list)
      if (t == tag) return b;
    throw std::logic_error("no section " + tag);
  }
  // Lengths are taken from the bodies as they are now, so a body may be replaced by a longer or
  // shorter one. The header says version 2 where save_session() writes 4, so these files also test
  // the reading of an older version.
  std::string file() const {
    std::string payload;
    for (const auto& [tag, body] : list) {
      const auto length = static_cast<std::uint32_t>(body.size());
      payload += tag + std::string(reinterpret_cast<const char*>(&length), 4) + body;
    }
    const std::string checked = generation + payload;
    const std::uint64_t sum = XXH3_64bits(checked.data(), checked.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    const std::uint32_t version = 2;
    return std::string("CRSESSN\x1A", 8) + std::string(reinterpret_cast<const char*>(&version), 4) +
           std::string(reinterpret_cast<const char*>(&length), 4) +
           std::string(reinterpret_cast<const char*>(&sum), 8) + checked;
  }
};

// A text as the format stores it: "ab" becomes 02 00 00 00 61 62 on a little-endian machine, and
// an empty text is four zero bytes.
std::string counted(std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  return std::string(reinterpret_cast<const char*>(&length), 4) + std::string(text);
}

// The settings section with the speed and the printed bytes as given.
std::string settings(const Session& s, std::string_view speed, std::string_view key_script,
                     std::string_view printed) {
  // The order has to follow the encoder's. No course is written, so the section ends where the
  // earlier layout did. Speed and printed bytes are stored as texts, which is what lets a case put
  // "nan" or "zzz" there.
  const auto state = static_cast<std::uint32_t>(s.state);
  return counted(s.lesson) + counted(s.printer) + counted(s.programs) + counted(speed) +
         counted(key_script) + counted(s.last_program) +
         std::string(reinterpret_cast<const char*>(&state), 4) + counted(s.fault) +
         counted(printed);
}

TEST(SessionFile, RefusesValuesItCannotUseEvenWithAGoodChecksum) {
  const Session in = sample();
  const std::string good = encode_session(in);
  ASSERT_NO_THROW(decode_session(Sections(good).file(), "x"));  // the rebuilding itself is sound
  const auto with_settings = [&](std::string_view speed, std::string_view keys,
                                 std::string_view printed) {
    Sections sections(good);
    sections.body("SETS") = settings(in, speed, keys, printed);
    return sections.file();
  };
  Sections twice(good);
  // Both copies of the section are well formed, so the repeated tag is the one thing wrong.
  twice.list.push_back(twice.list.front());
  // Strings: one text under key 7, the next key 7 (a new text would take it).
  Session strings = new_session();
  strings.block.restore_strings({{7, "kept"}}, 8);
  frame::Block& block = strings.block;
  block.image()[frame::cells::image_dir.at] = 7;
  Sections low(encode_session(strings));
  std::string& space = low.body("STRS");
  // The section starts with the next key, low byte first, so this turns 8 into 7, a key already in
  // use.
  space[0] = 7;
  // The speeds include values that a number parser may accept but no speed can have: nan, a
  // negative one, and 1e309, beyond the largest double of about 1.8e308.
  const std::pair<std::string, std::string> cases[] = {
      {with_settings("nan", "", "0"), "the speed \"nan\""},
      {with_settings("-5", "", "0"), "the speed \"-5\""},
      {with_settings("1e309", "", "0"), "the speed \"1e309\""},
      {with_settings("abc", "", "0"), "the speed \"abc\""},
      {with_settings("1", "", "zzz"), "printed bytes \"zzz\""},
      {with_settings("1", "<Nope>x", "0"),
       "the key script does not read as keys: unknown key <Nope>"},
      {with_settings("1", std::string(max_key_script_bytes + 1, 'a'), "0"), "the key script holds"},
      {twice.file(), "the section BLCK appears twice"},
      {low.file(), "the next string key 7 is not above the keys in use (up to 7)"},
  };
  for (const auto& [bytes, reason] : cases) {
    try {
      decode_session(bytes, "learner.session");
      ADD_FAILURE() << "accepted: " << reason;
    } catch (const SessionError& problem) {
      EXPECT_NE(std::string(problem.what()).find(reason), std::string::npos) << problem.what();
    }
  }
  // The same rebuilding with usable values is accepted, so the refusals above come from the values
  // and not from the layout.
  EXPECT_EQ(decode_session(with_settings("2.5", "<Enter>", "12"), "x").printed_bytes, 12u);
}

TEST(SessionFile, LoadsTheSectionsInAnyOrder) {
  // Earlier builds wrote the string space before the machine state.
  const std::string now = encode_session(sample());
  Sections earlier(now);
  // Guards the swap below: if the encoder's order changes, the test stops here.
  ASSERT_EQ(earlier.list[1].first, "MACH");
  std::swap(earlier.list[1], earlier.list[2]);
  Sections reversed(now);
  std::reverse(reversed.list.begin(), reversed.list.end());
  testsupport::Scratch scratch;
  for (const Sections& order : {earlier, reversed}) {
    const Session loaded = load_session(scratch.write("s.session", order.file()));
    // Encoding again uses the encoder's own order, so equal bytes show that the order read made no
    // difference.
    EXPECT_EQ(encode_session(loaded), now);
    EXPECT_EQ(loaded.block.str(frame::cells::subst[6]), "her");
    EXPECT_EQ(loaded.machine.text[0].character, 'H');
  }
}

TEST(SessionFile, ReadsTheFilesOfTheFirstFormatVersion) {
  // Version 1: no generation, the checksum over the payload alone.
  const std::string now = encode_session(sample());
  const std::string payload = now.substr(32);
  const std::uint64_t sum = XXH3_64bits(payload.data(), payload.size());
  // Mark, version and length stay. The length counts the payload alone, so it still fits without
  // the generation; the payload now starts at 24 and not at 32.
  std::string old =
      now.substr(0, 16) + std::string(reinterpret_cast<const char*>(&sum), 8) + payload;
  old[8] = 1;
  const Session loaded = decode_session(old, "old.session");
  EXPECT_EQ(loaded.block.str(frame::cells::subst[6]), "her");
  EXPECT_EQ(loaded.generation, 0u);
}

TEST(SessionFile, EverySaveIsANewGeneration) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  EXPECT_EQ(session_generation(path), std::nullopt);
  Session session = sample();
  EXPECT_EQ(save_session(path, session), 1u);
  session = load_session(path);
  EXPECT_EQ(session.generation, 1u);
  EXPECT_EQ(save_session(path, session), 2u);
  EXPECT_EQ(session_generation(path), 2u);
}

TEST(SessionFile, TheUnfedRestOfTheKeyScriptIsSaved) {
  testsupport::Scratch scratch;
  Session session = sample();
  session.key_script = "<Enter>ab";
  // "<Enter>" is 7 characters, so "ab" remains. The count is in characters of the notation, not in
  // keys.
  session.key_script_fed = 7;
  save_session(scratch.path("s"), session);
  EXPECT_EQ(load_session(scratch.path("s")).key_script, "ab");
}

TEST(SessionFile, SavesNeverFollowAPlantedNameAndKeepTheFileToItsOwner) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  // The name the temporary had in earlier builds, planted as a link to a
  // file of someone else's.
  const auto victim = scratch.write("victim", "precious");
  // If the save opened this name and followed the link, the text of victim would be overwritten.
  std::filesystem::create_symlink(victim, path.string() + ".tmp-" + std::to_string(getpid()));
  save_session(path, sample());
  EXPECT_EQ(read_file(victim), "precious");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A session path that is a link: the file it leads to is replaced, the link stays.
  const auto target = scratch.path("real.session");
  save_session(target, sample());
  const auto link = scratch.path("link.session");
  std::filesystem::create_symlink(target, link);
  Session next = load_session(link);
  next.block.set(frame::cells::visit_count, 9);
  // A plain rename onto the link's path would replace the link itself, so the save has to find its
  // target first.
  save_session(link, next);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(load_session(target).block.num(frame::cells::visit_count), 9.0);
}

TEST(SessionFile, AFolderAFifoOrADeviceIsNeitherReadNorReplaced) {
  testsupport::Scratch scratch;
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(scratch.path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(scratch.path("folder"));
  const struct {
    std::filesystem::path path;
    const char* kind;
  } cases[] = {{scratch.path("fifo"), "a FIFO"},
               {scratch.path("folder"), "a folder"},
               {"/dev/null", "a device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      load_session(c.path);  // never waits for a writer of the FIFO
      ADD_FAILURE() << "loaded";
    } catch (const SessionError& problem) {
      EXPECT_NE(std::string(problem.what()).find(std::string("is ") + c.kind + ", not a session"),
                std::string::npos)
          << problem.what();
    }
    // Saving has to refuse as well: a temporary renamed over the FIFO would take its place, which
    // the checks after the loop would show.
    EXPECT_THROW(save_session(c.path, sample()), SessionError);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(scratch.path("fifo")));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path("folder")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace platform
