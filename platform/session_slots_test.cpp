// The two saves a session file keeps, and what a load makes of a save cut
// short or spoilt.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/session.h"
#include "testsupport/course.h"

namespace platform {
namespace {

using testsupport::read_file;

Session counting(double visits) {
  Session session = new_session();
  session.block.set(frame::cells::visit_count, visits);
  return session;
}

// The bytes of a version 3 file and where its slots lie.
struct SlotFile {
  std::string bytes;
  std::uint64_t capacity = 0;

  explicit SlotFile(const std::filesystem::path& path) : bytes(read_file(path)) {
    std::memcpy(&capacity, bytes.data() + 16, 8);
  }
  std::size_t slot_at(int slot) const { return 64 + static_cast<std::size_t>(slot) * capacity; }
  std::uint64_t generation(int slot) const {
    std::uint64_t generation = 0;
    std::memcpy(&generation, bytes.data() + slot_at(slot) + 8, 8);
    return generation;
  }
  int slot_of(std::uint64_t wanted) const { return generation(0) == wanted ? 0 : 1; }
  // Changes a byte of the block image of the save in `slot`, its header kept.
  void spoil(int slot) {
    char& byte = bytes[slot_at(slot) + 32 + 8 + 200];
    byte = static_cast<char>(byte ^ 0x20);
  }
  void write(const std::filesystem::path& path) const { std::ofstream(path) << bytes; }
};

double visits(const Session& session) {
  return session.block.num(frame::cells::visit_count);
}

TEST(SessionSlots, AWriteCutShortKeepsTheSaveBeforeItWithoutAWord) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  save_session(path, counting(1));
  Session second = load_session(path);
  second.block.set(frame::cells::visit_count, 2);
  save_session(path, second);
  // The next save was cut while it wrote the older slot: its payload is
  // partly new, its header still the old one's.
  SlotFile file(path);
  ASSERT_EQ(file.generation(file.slot_of(2)), 2u);
  const int older = 1 - file.slot_of(2);
  for (const std::size_t cut : {std::size_t{1}, std::size_t{5000}, std::size_t{40000}}) {
    SCOPED_TRACE(cut);
    SlotFile torn(path);
    for (std::size_t i = 0; i < cut; ++i) torn.bytes[torn.slot_at(older) + 32 + i] ^= 0x11;
    torn.write(scratch.path("torn.session"));
    const Session loaded = load_session(scratch.path("torn.session"));
    EXPECT_EQ(visits(loaded), 2.0);
    EXPECT_EQ(load_previous_session(scratch.path("torn.session")), std::nullopt);
    // The next save goes into the spoilt slot; the good one stays.
    Session next = loaded;
    next.block.set(frame::cells::visit_count, 3);
    save_session(scratch.path("torn.session"), next);
    const SlotFile after(scratch.path("torn.session"));
    EXPECT_EQ(after.generation(older), 3u);
    EXPECT_EQ(after.generation(1 - older), 2u);
    EXPECT_EQ(visits(load_session(scratch.path("torn.session"))), 3.0);
  }
}

TEST(SessionSlots, ASpoiltLastSaveIsRefusedWithTheWayBackAndRecovered) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  save_session(path, counting(1));
  Session second = load_session(path);
  second.block.set(frame::cells::visit_count, 2);
  save_session(path, second);
  SlotFile file(path);
  file.spoil(file.slot_of(2));
  file.write(path);
  try {
    load_session(path);
    ADD_FAILURE() << "loaded";
  } catch (const SessionDamaged& problem) {
    const std::string message = problem.what();
    EXPECT_NE(message.find("last save of the session (generation 2) is damaged"), std::string::npos)
        << message;
    EXPECT_NE(message.find("course session recover " + path.string()), std::string::npos);
    EXPECT_EQ(problem.damaged_generation(), 2u);
    EXPECT_EQ(problem.previous_generation(), 1u);
  }
  EXPECT_EQ(session_generation(path), 2u);
  const std::optional<PreviousSave> previous = load_previous_session(path);
  ASSERT_TRUE(previous);
  EXPECT_EQ(visits(previous->session), 1.0);
  EXPECT_EQ(previous->damaged_generation, 2u);
  EXPECT_EQ(previous->damage, "the checksum does not match");
  // Put back over the spoilt one: generation 3, the good one still beside it.
  EXPECT_EQ(save_session(path, previous->session), 3u);
  const SlotFile after(path);
  EXPECT_EQ(after.slot_of(3), file.slot_of(2));
  EXPECT_EQ(after.generation(1 - after.slot_of(3)), 1u);
  EXPECT_EQ(visits(load_session(path)), 1.0);

  // With both saves spoilt nothing is offered.
  SlotFile both(path);
  both.spoil(0);
  both.spoil(1);
  both.write(path);
  EXPECT_THROW(load_previous_session(path), SessionError);
  try {
    load_session(path);
    ADD_FAILURE() << "loaded";
  } catch (const SessionDamaged&) {
    ADD_FAILURE() << "offered a way back that is not there";
  } catch (const SessionError& problem) {
    EXPECT_NE(std::string(problem.what()).find("damaged session file (the last save"),
              std::string::npos)
        << problem.what();
  }
}

TEST(SessionSlots, AnUnreadableSlotHeaderIsNeverPassedOverInSilence) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  save_session(path, counting(1));
  Session second = load_session(path);
  second.block.set(frame::cells::visit_count, 2);
  save_session(path, second);
  SlotFile file(path);
  // The header of the newer save spoilt: which was newer is not known.
  file.bytes[file.slot_at(file.slot_of(2)) + 9] ^= 1;
  file.write(path);
  EXPECT_THROW(load_session(path), SessionDamaged);
  const auto previous = load_previous_session(path);
  ASSERT_TRUE(previous);
  EXPECT_EQ(visits(previous->session), 1.0);
  EXPECT_EQ(previous->damaged_generation, 0u);
}

TEST(SessionSlots, AnEarlierFormatLoadsAndItsGenerationIsKeptAtTheNextSave) {
  testsupport::Scratch scratch;
  Session old = counting(4);
  old.generation = 5;
  const auto path = scratch.write("s.session", encode_session(old));
  Session loaded = load_session(path);
  EXPECT_EQ(loaded.generation, 5u);
  loaded.block.set(frame::cells::visit_count, 6);
  EXPECT_EQ(save_session(path, loaded), 6u);
  SlotFile file(path);
  EXPECT_EQ(file.bytes[8], 4);
  EXPECT_EQ(file.generation(0), 6u);
  EXPECT_EQ(file.generation(1), 5u);
  file.spoil(0);
  file.write(path);
  EXPECT_EQ(visits(load_previous_session(path)->session), 4.0);
}

TEST(SessionSlots, ASessionThatOutgrowsItsSlotsIsMadeAnewWithThePreviousKept) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  save_session(path, counting(1));
  const std::size_t small = std::filesystem::file_size(path);
  Session big = load_session(path);
  big.key_script = std::string(300000, 'a');
  big.block.set(frame::cells::visit_count, 2);
  save_session(path, big);
  EXPECT_GT(std::filesystem::file_size(path), small);
  const Session loaded = load_session(path);
  EXPECT_EQ(loaded.key_script.size(), 300000u);
  SlotFile file(path);
  file.spoil(file.slot_of(2));
  file.write(path);
  EXPECT_EQ(visits(load_previous_session(path)->session), 1.0);
  // Shorter again: in place, in the slot of the older one.
  Session shorter = load_previous_session(path)->session;
  shorter.key_script = "x";
  save_session(path, shorter);
  EXPECT_EQ(load_session(path).key_script, "x");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path("")), {}), 1);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(SessionSlots, ASessionMadeAnewNeverGoesOverTheOnlyWholeSave) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  save_session(path, counting(1));
  Session second = load_session(path);
  second.block.set(frame::cells::visit_count, 2);
  save_session(path, second);
  SlotFile file(path);
  const int spoilt = file.slot_of(2);
  file.spoil(spoilt);
  file.write(path);
  // Not loaded from the file (as `course session new --force` makes one).
  save_session(path, counting(9));
  const SlotFile after(path);
  EXPECT_EQ(after.generation(spoilt), 3u);
  EXPECT_EQ(after.generation(1 - spoilt), 1u);
  EXPECT_EQ(visits(load_session(path)), 9.0);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(SessionCells, AreReadWithoutTheMachineStateAndCheckedAllTheSame) {
  testsupport::Scratch scratch;
  const auto path = scratch.path("s.session");
  Session session = counting(1);
  session.lesson = "lesson.txt";
  session.block.set(frame::cells::subst[3], "his");
  save_session(path, session);
  session = load_session(path);
  session.block.set(frame::cells::visit_count, 2);
  save_session(path, session);
  EXPECT_EQ(load_session_cells(path).block.num(frame::cells::visit_count), 2.0);
  EXPECT_EQ(load_session_cells(path).block.str(frame::cells::subst[3]), "his");
  EXPECT_EQ(load_session_cells(path).lesson, "lesson.txt");

  const SlotFile whole(path);
  const int newest = whole.slot_of(2);
  // A spoilt byte of the machine state: the cells are still the newest
  // save's, and right; a whole load says the save is damaged.
  SlotFile machine = whole;
  machine.bytes[machine.slot_at(newest) + 32 + 24 + 8 + frame::block_size + 8 + 100] ^= 0x01;
  machine.write(path);
  EXPECT_EQ(load_session_cells(path).block.num(frame::cells::visit_count), 2.0);
  EXPECT_THROW(load_session(path), SessionDamaged);
  // A spoilt byte of the block or of the texts after the machine state:
  // never a wrong value, the damage said as a whole load says it.
  for (const std::size_t at :
       {std::size_t{32 + 24 + 8 + 200},
        std::size_t{32 + 24 + 8 + frame::block_size + 8 + sizeof(Machine) + 20}}) {
    SlotFile spoilt = whole;
    spoilt.bytes[spoilt.slot_at(newest) + at] ^= 0x01;
    spoilt.write(path);
    EXPECT_THROW(load_session_cells(path), SessionDamaged) << at;
  }
}

}  // namespace
}  // namespace platform
