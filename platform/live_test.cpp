/*
 * Tries both sides of the live area within one process: a console and a front end map the same
 * file and exchange screen, sound and keys, and the keyboard ring is filled to its limit without a
 * file.
 */
#include "platform/live.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/pc_console.h"
#include "platform/screen.h"

namespace platform {
namespace {

TEST(Live, AProgramSharesTheScreenAndWaitsForTypedKeys) {
  // The process id keeps test runs at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("live-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Session session = new_session();
  LiveMapping front = LiveMapping::create(folder / "live", session.machine);

  RunOptions options;
  options.live = (folder / "live").string();
  PcConsole console(folder / "s.session", session, options, 0, "test");
  frame::Console& program = console;
  program.print("Hi", false);
  EXPECT_EQ(front.area().machine.text[1].character, 'i');  // the front end sees it at once
  program.beep();
  SoundEvent sound;
  ASSERT_TRUE(take_sound(front.area(), sound));
  EXPECT_EQ(sound.kind, SoundKind::beep);
  EXPECT_FALSE(take_sound(front.area(), sound));

  std::thread person([&] {
    // The pause gives wait_key() time to find the buffer empty and sleep; a key that comes earlier
    // is found too.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The length is given because the key starts with NUL, where a plain C string would end.
    put_key(front.area(), std::string("\0;", 2));
  });
  EXPECT_EQ(program.wait_key(), std::string("\0;", 2));
  person.join();
  std::filesystem::remove_all(folder);
}

TEST(Live, TheKeyboardBufferKeepsItsLimit) {
  LiveArea area;
  for (int i = 0; i < keyboard_capacity; ++i) ASSERT_TRUE(put_key(area, "a"));
  EXPECT_FALSE(put_key(area, "b"));
  EXPECT_EQ(take_key(area.machine), "a");
  // One byte taken makes room for one: the tail stands at 256, so this key reuses place 0.
  EXPECT_TRUE(put_key(area, "b"));
}

}  // namespace
}  // namespace platform
