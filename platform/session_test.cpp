#include "platform/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/screen.h"
#include "testsupport/course.h"

namespace platform {
namespace {

using testsupport::read_file;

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
  std::string flipped = good;
  flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 1);
  std::string version = good;
  version[8] = 9;
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a session file"},
      {"PNG\r\n and so on", "not a session file"},
      {good.substr(0, 12), "truncated"},
      {good.substr(0, good.size() - 1), "truncated"},
      {flipped, "checksum"},
      {version, "version 9"},
  };
  for (const auto& [bytes, reason] : cases) {
    try {
      decode_session(bytes, "learner.session");
      ADD_FAILURE() << "accepted: " << reason;
    } catch (const SessionError& problem) {
      EXPECT_NE(std::string(problem.what()).find(reason), std::string::npos) << problem.what();
      EXPECT_NE(std::string(problem.what()).find("learner.session"), std::string::npos);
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
  while (at < bytes.size()) {
    settings = at;
    at += 8 + u32_at(at + 4);
  }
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
  save_session(path, next);
  EXPECT_EQ(load_session(path).block.num(frame::cells::visit_count), 4.0);
  EXPECT_EQ(read_file(path), encode_session(load_session(path)));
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

}  // namespace
}  // namespace platform
