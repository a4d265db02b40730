/*
 * Turns a tune into notes with frequencies and times in one pass from left to right. Octave,
 * length, tempo and articulation commands change settings that hold for what follows, while notes
 * and rests append to the list using the settings of that moment. Settings do not carry over from
 * tune to tune, as each parse makes a new parser.
 */
#include "platform/music.h"

#include <cctype>
#include <cmath>
#include <string>

#include "frame/fault.h"

namespace platform {

namespace {

class TuneParser {
 public:
  explicit TuneParser(std::string_view tune) : tune_(tune) {}

  std::vector<Note> run() {
    while (at_ < tune_.size()) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(tune_[at_++])));
      if (c == ' ' || c == ';') continue;
      if (c >= 'A' && c <= 'G') {
        note_letter(c);
      } else if (c == 'N') {
        // The number names the note directly, so the octave plays no part.
        const int n = number(0, 84);
        play(n == 0 ? 0.0 : frequency(n), length_, dots());
      } else if (c == 'O') {
        octave_ = number(0, 6);
      } else if (c == '>') {
        // At the highest or lowest octave a further step has no effect, whereas an O number out of
        // range is a fault.
        if (octave_ < 6) ++octave_;
      } else if (c == '<') {
        if (octave_ > 0) --octave_;
      } else if (c == 'L') {
        length_ = number(1, 64);
      } else if (c == 'P') {
        play(0.0, number(1, 64), dots());
      } else if (c == 'T') {
        tempo_ = number(32, 255);
      } else if (c == 'M') {
        mode();
      } else {
        fail("unknown command \"" + std::string(1, c) + "\"");
      }
    }
    return notes_;
  }

 private:
  // at_ counts the characters consumed so far, so an unknown command at the very start is reported
  // at character 1.
  [[noreturn]] void fail(const std::string& why) const {
    frame::fault("play: tune \"" + std::string(tune_) + "\": " + why + " at character " +
                 std::to_string(at_));
  }

  bool has_digit() const {
    return at_ < tune_.size() && std::isdigit(static_cast<unsigned char>(tune_[at_]));
  }

  int number(int low, int high) {
    if (!has_digit()) fail("a number is missing");
    long value = 0;
    while (has_digit()) {
      value = value * 10 + (tune_[at_++] - '0');
      // Stops long before the value could overflow; it is beyond every range by then. 1234567 is
      // cut off at 123456 and reported as that.
      if (value > 100000) break;
    }
    if (value < low || value > high)
      fail("the number " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
           std::to_string(high));
    return static_cast<int>(value);
  }

  int dots() {
    int count = 0;
    while (at_ < tune_.size() && tune_[at_] == '.') ++at_, ++count;
    return count;
  }

  static double frequency(int note_number) {
    // Note 1 is the C of octave 0; octave 3 starts at middle C, so note 46 is
    // the A of 440 Hz.
    return 440.0 * std::pow(2.0, (note_number - 46) / 12.0);
  }

  void note_letter(char letter) {
    static constexpr int semitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int step = semitone[letter - 'A'];
    if (at_ < tune_.size() && (tune_[at_] == '#' || tune_[at_] == '+')) {
      ++step, ++at_;
    } else if (at_ < tune_.size() && tune_[at_] == '-') {
      --step, ++at_;
    }
    const int length = has_digit() ? number(1, 64) : length_;
    // A in octave 3 is 3 * 12 + 9 + 1 = 46, the 440 Hz note. C flat in octave 0 comes to 0, below
    // the first note, and is played as a rest.
    const int n = octave_ * 12 + step + 1;
    play(n < 1 ? 0.0 : frequency(n), length, dots());
  }

  void mode() {
    // A tune that ends right after M gives NUL here and so fails as an unknown mode.
    const char c = at_ < tune_.size()
                       ? static_cast<char>(std::toupper(static_cast<unsigned char>(tune_[at_++])))
                       : '\0';
    switch (c) {
      case 'N':
        articulation_ = 7.0 / 8.0;
        break;
      case 'L':
        articulation_ = 1.0;
        break;
      case 'S':
        articulation_ = 3.0 / 4.0;
        break;
      case 'F':
      // Accepted without effect: the notes are the same in either mode.
      case 'B':
        break;
      default:
        fail("unknown mode");
    }
  }

  void play(double hz, int length, int dot_count) {
    // A quarter note lasts 60 / tempo seconds and a whole note four times that: at tempo 120,
    // length 4 gives 0.5 s.
    double seconds = (60.0 / tempo_) * 4.0 / length;
    double extra = seconds;
    // Each dot adds half of what was added before: two dots make 0.5 s into 0.5 + 0.25 + 0.125 =
    // 0.875 s.
    for (int i = 0; i < dot_count; ++i) extra /= 2, seconds += extra;
    if (hz == 0.0) {
      notes_.push_back(Note{0.0, seconds, 0.0});
    } else {
      // Sound and gap together fill the note's time, so articulation does not shift the rhythm:
      // 0.5 s at 7/8 is 0.4375 s of sound and 0.0625 s of silence.
      notes_.push_back(Note{hz, seconds * articulation_, seconds * (1.0 - articulation_)});
    }
  }

  std::string_view tune_;
  std::size_t at_ = 0;
  int octave_ = 4;
  int length_ = 4;
  int tempo_ = 120;
  double articulation_ = 7.0 / 8.0;
  std::vector<Note> notes_;
};

}  // namespace

std::vector<Note> parse_tune(std::string_view tune) {
  return TuneParser(tune).run();
}

}  // namespace platform
