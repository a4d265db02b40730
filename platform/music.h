// The music macro language of the speaker: notes A-G (with #, + or -, a length
// and dots), N n (note number 0-84, 0 a rest), O n and > <, L n, P n (a rest),
// T n (tempo, quarter notes a minute), MN ML MS and the foreground and
// background modes MF MB.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

struct Note {
  double frequency = 0;  // Hz; 0 for a rest
  double seconds = 0;    // the sounding part
  double gap = 0;        // the silence after it (legato 0, normal 1/8, staccato 1/4)
};

// A tune that does not parse is a fault that names the tune and the place.
std::vector<Note> parse_tune(std::string_view tune);

}  // namespace platform
