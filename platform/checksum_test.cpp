#include "platform/checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform {
namespace {

// Whatever the pieces and however many, the value is XXH3-64 of them joined.
TEST(Checksum, IsTheHashOfThePiecesJoined) {
  std::string big(87832, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
  const std::string_view all(big);
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {""},
      {"a"},
      {all},
      {all.substr(0, 8), "", all.substr(8, 17152), all.substr(17160)},
      // More pieces than the wide form takes at once.
      {all.substr(0, 1), all.substr(1, 1), all.substr(2, 1), all.substr(3, 1), all.substr(4, 1),
       all.substr(5, 1), all.substr(6, 1), all.substr(7, 1), all.substr(8)},
  };
  for (const auto& pieces : cases) {
    std::string joined;
    for (const auto piece : pieces) joined += piece;
    EXPECT_EQ(checksum(pieces), XXH3_64bits(joined.data(), joined.size()))
        << pieces.size() << " pieces, " << joined.size() << " bytes";
  }
}

}  // namespace
}  // namespace platform
