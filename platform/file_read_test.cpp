/*
 * Tests the bounded file reader on real files in a scratch folder. The helper turns each outcome
 * into a pair, either bytes with no kind or a reason with its kind, so a table of refusals runs
 * through one loop. The size carried by a too-large error is checked separately at the end, since
 * the helper drops it.
 */
#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/course.h"

namespace platform {
namespace {

using Kind = FileReadError::Kind;

// What reading `path` with `limit` gives: the bytes, or the kind of refusal.
std::pair<std::string, std::optional<Kind>> attempt(const std::filesystem::path& path,
                                                    std::size_t limit) {
  try {
    return {read_regular_file(path, limit), std::nullopt};
  } catch (const FileReadError& problem) {
    // Checked here so that each refusal passing through the helper must also name its path in
    // what().
    EXPECT_NE(std::string(problem.what()).find(path.string()), std::string::npos);
    return {problem.reason(), problem.kind()};
  }
}

TEST(BoundedRead, ReadsOnlyRegularFilesAndNeverMoreThanTheLimit) {
  testsupport::Scratch scratch;
  const auto small = scratch.write("small", "12345");
  const auto huge = scratch.path("huge");
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);  // a sparse gigabyte
  // No process opens the write end, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(scratch.path("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", scratch.path("zero"));

  // The limit is inclusive: five bytes pass with limit 5 and are refused with limit 4.
  EXPECT_EQ(attempt(small, 5), (std::pair<std::string, std::optional<Kind>>{"12345", {}}));
  EXPECT_EQ(attempt(small, 4).second, Kind::too_large);
  const struct {
    std::filesystem::path path;
    Kind kind;
    const char* reason;
  } refused[] = {
      {huge, Kind::too_large, "holds 1073741824 bytes"},
      {scratch.path("fifo"), Kind::not_regular, "is a FIFO, not a file"},
      {scratch.path("zero"), Kind::not_regular, "is a device, not a file"},
      {scratch.dir(), Kind::not_regular, "is a folder, not a file"},
      {scratch.path("none"), Kind::missing, "no such file"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    const auto [reason, kind] = attempt(c.path, 1002);
    EXPECT_EQ(kind, c.kind);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
  try {
    read_regular_file(huge, 10);
  } catch (const FileReadError& problem) {
    EXPECT_EQ(problem.size(), std::uint64_t{1} << 30);
  }
}

}  // namespace
}  // namespace platform
