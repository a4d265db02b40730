// The dice of the random-block runs: one seeded engine a block, so that a
// block's seed repeats it.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace random_blocks {

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}

  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool one_in(int n) { return between(1, n) == 1; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(between(0, static_cast<int>(from.size()) - 1))];
  }

  // Mostly the small whole numbers the programs take as indexes, rows,
  // variants and flags; now and then anything an MBF single holds.
  double number() {
    switch (between(0, 9)) {
      case 0:
        return 0;
      case 1:
        return -1;
      case 2:
        return between(-40000, 40000);
      case 3:
        return between(-3, 3) * 0.5;
      case 4:
        return std::ldexp(between(-1000, 1000), between(-40, 110));
      default:
        return between(0, 40);
    }
  }

  // Mostly short texts of digits, letters and the marks lesson text uses;
  // now and then any bytes, and now and then a long one.
  std::string text() {
    static const std::string marks = "0123456789 ,-.*>&AYNFMCxyz";
    const int length = one_in(12) ? between(40, 400) : between(0, 4);
    std::string out;
    for (int i = 0; i < length; ++i)
      out += one_in(4)
                 ? static_cast<char>(between(0, 255))
                 : marks[static_cast<std::size_t>(between(0, static_cast<int>(marks.size()) - 1))];
    return out;
  }

  std::uint8_t byte() { return static_cast<std::uint8_t>(between(0, 255)); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace random_blocks
