// The key script kept in the session file's key regions: a program reads it
// from there a window at a time, a save names how far it got, and a damaged
// or mismatched region is never read as keys.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/checksum.h"
#include "platform/pc_console.h"
#include "platform/session.h"
#include "platform/session_slots.h"
#include "testsupport/course.h"

namespace platform {
namespace {

using testsupport::read_file;

// Keys whose notation the 4,096-byte chunks and the read windows cut at
// every kind of place: in a name, in a UTF-8 character, in an <ahead> group.
constexpr std::string_view pattern = "ab<Enter>\xC3\xA9<ahead>xy<F1></ahead><0,80>";
constexpr int pattern_keys = 8;

std::string repeated(int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += pattern;
  return out;
}

std::vector<Key> keys_of(std::string_view notation) {
  std::vector<Key> out;
  for (const KeyFeed& feed : parse_keys(notation))
    for (const Key& key : feed) out.push_back(key);
  return out;
}

Session with_script(const std::string& script, const testsupport::Scratch& scratch) {
  Session session = new_session();
  session.key_script = script;
  session.printer = "file:" + scratch.path("printer.prn").string();
  return session;
}

// The parts of a version 4 file: its key regions and where the newest save lies.
struct RegionFile {
  std::string bytes;
  std::uint64_t capacity = 0;
  std::uint64_t key_capacity = 0;

  explicit RegionFile(const std::filesystem::path& path) : bytes(read_file(path)) {
    std::memcpy(&capacity, bytes.data() + 16, 8);
    std::memcpy(&key_capacity, bytes.data() + 24, 8);
  }
  std::size_t region_at(int slot) const {
    return 64 + 2 * capacity + static_cast<std::size_t>(slot) * key_capacity;
  }
  std::string region(int slot) const { return bytes.substr(region_at(slot), key_capacity); }
  std::uint64_t generation(int slot) const {
    std::uint64_t generation = 0;
    std::memcpy(&generation, bytes.data() + 64 + static_cast<std::size_t>(slot) * capacity + 8, 8);
    return generation;
  }
  int newest() const { return generation(0) > generation(1) ? 0 : 1; }
  void write(const std::filesystem::path& path) const { std::ofstream(path) << bytes; }
};

TEST(KeyScriptInTheFile, AProgramReadsItWhereItLiesAndASaveWritesOnlyHowFarItGot) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  constexpr int times = 350;  // about 13 KB: four chunks
  const std::string script = repeated(times);
  save_session(path, with_script(script, scratch));
  const std::vector<Key> expected = keys_of(script);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(times * pattern_keys));

  PcConsole console(path, RunOptions{}, 0, "test");
  Session& session = console.session();
  ASSERT_TRUE(session.key_file);
  EXPECT_TRUE(session.key_script.empty());
  std::size_t next = 0;
  const auto read_keys = [&](int patterns) {
    for (int i = 0; i < patterns * pattern_keys; ++i, ++next)
      ASSERT_EQ(console.wait_key(), expected[next]) << "key " << next;
  };
  const auto save = [&] { session.generation = save_session(path, session); };

  read_keys(100);
  save();
  save();  // both slots now name the script in their own region
  const RegionFile both(path);
  read_keys(150);
  save();
  save();
  const RegionFile later(path);
  EXPECT_EQ(later.region(0), both.region(0));
  EXPECT_EQ(later.region(1), both.region(1));
  EXPECT_EQ(load_session(path).key_script, repeated(times - 250));
  // The rest to its end, as a later program finds it.
  PcConsole again(path, RunOptions{}, 0, "test");
  for (; next < expected.size(); ++next) ASSERT_EQ(again.wait_key(), expected[next]);
}

TEST(KeyScriptInTheFile, ADamagedOrMismatchedRegionIsNeverReadAsKeys) {
  struct Case {
    const char* name;
    void (*spoil)(RegionFile& file);
    const char* damage;
  };
  const Case cases[] = {
      {"a byte of the script",
       [](RegionFile& file) { file.bytes[file.region_at(file.newest()) + 2080 + 5000] ^= 0x01; },
       "do not match their checksum"},
      {"the region of the other save in its place",
       [](RegionFile& file) {
         const std::size_t from = file.region_at(1 - file.newest());
         file.bytes.replace(file.region_at(file.newest()), file.key_capacity,
                            file.bytes.substr(from, file.key_capacity));
       },
       "its key script is not in its key region"},
      {"a cleared region header",
       [](RegionFile& file) {
         std::memset(file.bytes.data() + file.region_at(file.newest()), 0, 32);
       },
       "its key script is not in its key region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::Scratch scratch;
    const auto path = scratch.path("s.session");
    save_session(path, with_script(repeated(300), scratch));
    Session second = load_session(path);
    second.key_script = repeated(290);  // another script: the regions differ
    save_session(path, second);
    RegionFile file(path);
    c.spoil(file);
    file.write(path);
    try {
      load_session(path);
      ADD_FAILURE() << "a damaged save loaded";
    } catch (const SessionDamaged& problem) {
      EXPECT_NE(std::string(problem.what()).find(c.damage), std::string::npos) << problem.what();
    }
    const auto previous = load_previous_session(path);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->session.key_script, repeated(300));
  }
  // Left in the file, the damage is found where the keys are read.
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  save_session(path, with_script(repeated(300), scratch));
  RegionFile file(path);
  file.bytes[file.region_at(file.newest()) + 2080 + 5000] ^= 0x01;
  file.write(path);
  const Session left = load_session(path, KeyScriptLoad::left_in_file);
  ASSERT_TRUE(left.key_file);
  EXPECT_EQ(left.key_file->read(0, 100), repeated(300).substr(0, 100));
  EXPECT_THROW(left.key_file->read(4000, 200), SessionError);
}

TEST(KeyScriptInTheFile, AFileOfTheFormatBeforeKeepsItsScriptAndIsMadeAnewAtTheNextSave) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  Session old = with_script(repeated(20), scratch);
  old.generation = 3;
  // A file of two slots with the script among the settings, one save in it.
  const std::string single = encode_session(old);
  const std::string payload = single.substr(32);
  std::string generation(8, '\0');
  std::memcpy(generation.data(), &old.generation, 8);
  const std::uint64_t capacity = slots::capacity_for(payload.size() + slots::slot_header_size);
  std::string bytes = slots::file_header(capacity);
  std::string slot =
      slots::slot_header({static_cast<std::uint32_t>(payload.size()), 3,
                          checksum(std::array<std::string_view, 2>{generation, payload})});
  slot += payload;
  slot.resize(capacity, '\0');
  bytes += slot;
  bytes.resize(slots::file_size(capacity), '\0');
  scratch.write("s.session", bytes);

  Session loaded = load_session(path, KeyScriptLoad::left_in_file);
  EXPECT_EQ(loaded.key_script, repeated(20));
  loaded.key_script_fed = pattern.size();
  save_session(path, loaded);
  EXPECT_EQ(read_file(path)[8], 4);
  EXPECT_EQ(load_session(path).key_script, repeated(19));
  EXPECT_EQ(load_previous_session(path), std::nullopt);
}

}  // namespace
}  // namespace platform
