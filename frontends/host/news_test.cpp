/*
 * Checks the news watcher and wait_for_input on a live area held in this process, with one pipe
 * serving as the front end's input and another as the run's end.
 */
#include "frontends/host/news.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

#include "platform/screen.h"

namespace frontends {
namespace {

bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  // A timeout gives 0, so a check that expects silence spends the whole of ms, while one that
  // expects readiness returns as soon as fd is ready.
  return poll(&p, 1, ms) == 1;
}

TEST(News, TheFrontEndIsWokenWhenTheProgramPausesWithAChangeAndOnlyThen) {
  const auto area = std::make_unique<platform::LiveArea>();
  NewsWatcher news(*area);
  EXPECT_FALSE(readable(news.fd(), 50)) << "nothing happened";

  platform::touch(area->machine);
  EXPECT_FALSE(readable(news.fd(), 20)) << "a change is not news before the program pauses";
  platform::publish_changes(*area);
  EXPECT_TRUE(readable(news.fd(), 2000));
  news.clear();
  EXPECT_FALSE(readable(news.fd(), 0));

  platform::publish_changes(*area);
  EXPECT_FALSE(readable(news.fd(), 20)) << "the same screen is announced once";

  platform::queue_sound(*area, platform::SoundKind::beep, "");
  EXPECT_TRUE(readable(news.fd(), 2000)) << "a sound is news";
}

TEST(News, AWaitEndsOnInputNewsOrTheRunsEnd) {
  const auto area = std::make_unique<platform::LiveArea>();
  NewsWatcher news(*area);
  int input[2] = {-1, -1}, end[2] = {-1, -1};
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(end), 0);

  ASSERT_EQ(write(input[1], "k", 1), 1);
  Woken woken = wait_for_input(input[0], news, end[0]);
  EXPECT_TRUE(woken.input);
  EXPECT_FALSE(woken.news || woken.ended);
  char byte = 0;
  // The byte is taken out so that the input is no longer readable at the next wait, which expects
  // news alone.
  ASSERT_EQ(read(input[0], &byte, 1), 1);

  platform::touch(area->machine);
  platform::publish_changes(*area);
  woken = wait_for_input(input[0], news, end[0]);
  EXPECT_TRUE(woken.news);
  EXPECT_FALSE(woken.input || woken.ended);
  news.clear();

  // Closing the pipe's only write end hangs up its read end, which wait_for_input counts as
  // readable.
  close(end[1]);  // the programs' process is gone
  woken = wait_for_input(input[0], news, end[0]);
  EXPECT_TRUE(woken.ended);
  EXPECT_FALSE(woken.input || woken.news);
  for (const int fd : {input[0], input[1], end[0]}) close(fd);
}

}  // namespace
}  // namespace frontends
